// Starting the SQLite preference store over: deleting every key of a usable store, or moving a
// file that is not one aside (with its write-ahead log and index) and making a fresh store.
#include "engine/prefs/SqlitePrefs.h"
#include "engine/prefs/SqlitePrefsInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <system_error>

namespace gloam {

namespace fs = std::filesystem;
using sqlite_prefs::Quoted;

std::unique_ptr<SqlitePrefs> SqlitePrefs::Reset(const fs::path& path, std::string* error,
                                                std::string* movedTo) {
    Refusal why = Refusal::None;
    if (auto prefs = Open(path, error, &why)) {
        prefs->DeleteAll();
        if (!prefs->Flush()) {
            if (error)
                *error = "preference store " + Quoted(prefs->Path()) +
                         " is held by another process; nothing was deleted";
            return nullptr;
        }
        prefs->Save();
        return prefs;
    }
    if (why != Refusal::Unusable) return nullptr;
    // Aside under the first free name; the log beside it goes too, or the fresh store would
    // replay it.
    std::error_code ec;
    const std::string file = fs::absolute(path, ec).string();
    std::string target;
    for (int n = 1;; ++n) {
        target = file + ".damaged-" + std::to_string(n);
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            break;
        if (errno != EEXIST || n == 9999) {
            if (error)
                *error = "preference store " + Quoted(file) + " cannot be moved aside to " +
                         Quoted(target) + " (" + std::strerror(errno) + ")";
            return nullptr;
        }
    }
    if (movedTo) *movedTo = target;
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = file + suffix;
        if (std::rename(from.c_str(), (target + suffix).c_str()) != 0 && errno != ENOENT) {
            if (error)
                *error = "preference store " + Quoted(file) + ": its log " + Quoted(from) +
                         " cannot be moved aside (" + std::strerror(errno) + ")";
            return nullptr;
        }
    }
    return Open(path, error);
}

} // namespace gloam
