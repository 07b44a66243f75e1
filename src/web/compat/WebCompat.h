// Read before every source of the web build: the few Linux calls the engine makes that the
// web's C library lacks, in the same form.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <cstdio>
#else
#include <errno.h>
#include <stdio.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
// A rename that can refuse to replace: the page's file system has one user, so a check before
// the rename is as good as the kernel's.
static inline int renameat2(int fromDir, const char* from, int toDir, const char* to,
                            unsigned flags) {
    if ((flags & RENAME_NOREPLACE) && faccessat(toDir, to, F_OK, 0) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(fromDir, from, toDir, to);
}
#endif
