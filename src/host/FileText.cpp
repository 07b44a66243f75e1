// Whole-file reads: opened without blocking, checked to be a regular file, read within a cap.
#include "host/FileText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloam {

namespace {

// Closes the descriptor on every path.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

} // namespace

std::string ByteSizeText(std::uintmax_t bytes) {
    constexpr std::uintmax_t kb = 1024, mb = kb * 1024;
    if (bytes >= 10 * mb) return std::to_string(bytes / mb) + " MB";
    if (bytes >= 10 * kb) return std::to_string(bytes / kb) + " KB";
    return std::to_string(bytes) + " bytes";
}

bool ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& text,
                   std::string& why) {
    text.clear();
    // Opening a FIFO without O_NONBLOCK waits for a writer; with it, the check below refuses it.
    FileDescriptor f{open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (f.fd < 0) {
        why = errno == ENOENT
                  ? "the file does not exist"
                  : std::string("the file can't be read (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    if (fstat(f.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "is a folder, not a file"
                                    : "is not a regular file (a device, a pipe or a socket)";
        return false;
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    const std::string tooLarge = "; the game reads files of at most " + ByteSizeText(maxBytes);
    if (size > maxBytes) {
        why = "is " + ByteSizeText(size) + tooLarge;
        return false;
    }
    // The file may grow while it is read: never more than the cap plus one byte is taken.
    text.resize(static_cast<size_t>(size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > maxBytes) break;
            text.resize(std::min<std::uintmax_t>(maxBytes + 1, text.size() * 2 + 4096));
        }
        const ssize_t n = read(f.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("the file can't be read (") + std::strerror(errno) + ")";
            text.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) {
        why = "grew past " + ByteSizeText(maxBytes) + " while it was read" + tooLarge;
        text.clear();
        return false;
    }
    text.resize(got);
    return true;
}

} // namespace gloam
