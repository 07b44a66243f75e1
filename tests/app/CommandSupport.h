// Running the gloam binary from tests: its exit code and output, and a temporary folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace gloam::test {

inline const std::string kGloam = std::string(GLOAM_BINARY_DIR) + "/app/gloam";
inline const std::string kContent = std::string(GLOAM_SOURCE_DIR) + "/content";

struct Result {
    int code;
    std::string out;
};

// Runs a shell command line, standard error folded into the output.
inline Result RunCommand(const std::string& command) {
    const std::string cmd = command + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Runs `gloam <args>`, standard error folded into the output.
inline Result Gloam(const std::string& args) {
    return RunCommand(kGloam + " " + args);
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char t[] = "/tmp/gloam-cmd-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& f) const { return (path / f).string(); }
    void Write(const std::string& file, const std::string& text) const {
        std::filesystem::create_directories((path / file).parent_path());
        std::ofstream(path / file) << text;
    }
};

} // namespace gloam::test
