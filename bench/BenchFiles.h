// Files for the saving benchmarks: a scratch folder and the usual durable replacement of a
// file, to hold the preference store's writes against.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace gloam::bench {

// A scratch folder under TMPDIR (or /tmp), so that the disk measured can be chosen.
class Scratch {
public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gloam-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes a temporary, fsyncs it, renames it over the target and fsyncs the folder so that the
// rename itself is on the disk. False when any step fails.
inline bool ReplaceFileDurably(int folder, const std::string& temporary, const std::string& target,
                               const std::string& text) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written =
        write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    return close(fd) == 0 && written && rename(temporary.c_str(), target.c_str()) == 0 &&
           fsync(folder) == 0;
}

} // namespace gloam::bench
