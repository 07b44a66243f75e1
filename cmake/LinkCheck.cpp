// The program each library is linked whole into (see gloam_link_check): it runs nothing; its
// link fails when the library calls into one it does not link.
int main() {
    return 0;
}
