// Scratch folders, file helpers and opening for the preference store tests.
#pragma once

#include "engine/prefs/SqlitePrefs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace gloam::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gloam-prefs-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// While alive, this thread may write only where the files' permissions let it, even as root (the
// file-permission overrides are left out of its effective rights, and given back at the end).
class WithoutPermissionOverrides {
public:
    WithoutPermissionOverrides() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header, saved_) != 0) return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        active_ = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutPermissionOverrides() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (active_) syscall(SYS_capset, &header, saved_);
    }
    // False when this thread still writes everywhere (root, and the rights could not be put
    // aside): a test of read-only files then has nothing to show.
    bool Effective() const { return active_ || geteuid() != 0; }
    WithoutPermissionOverrides(const WithoutPermissionOverrides&) = delete;
    WithoutPermissionOverrides& operator=(const WithoutPermissionOverrides&) = delete;

private:
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Names a parameterised case after the name field of its row.
struct CaseName {
    template <class Info> std::string operator()(const Info& row) const { return row.param.name; }
};

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opens the store at file, failing the test with the store's message when it cannot.
inline std::unique_ptr<SqlitePrefs> OpenOrFail(const std::filesystem::path& file) {
    std::string error;
    auto prefs = SqlitePrefs::Open(file, &error);
    EXPECT_NE(prefs, nullptr) << error;
    return prefs;
}

// Runs SQL on a file with SQLite itself, as another program would.
inline void RunSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A store of 200 keys, large enough that its keys live past the first page.
inline void MakeStore(const std::filesystem::path& file) {
    auto prefs = OpenOrFail(file);
    ASSERT_NE(prefs, nullptr);
    for (int i = 0; i < 200; ++i)
        prefs->SetString("key" + std::to_string(i), std::string(500, 'v'));
}

// Scribbles over every page after the first, where the keys live.
inline void Damage(const std::filesystem::path& file) {
    std::string bytes = ReadBytes(file);
    ASSERT_GT(bytes.size(), 3 * 4096u);
    for (size_t i = 4096; i < bytes.size(); i += 3)
        bytes[i] = '\x5a';
    WriteBytes(file, bytes);
}

} // namespace gloam::test
