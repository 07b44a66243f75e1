// A store the game cannot use as it is: reset when usable, read-only (read, never written),
// locked by another process (changes wait in memory), and values too large to hold.
#include "engine/prefs/PrefsTestFiles.h"
#include "engine/prefs/SqlitePrefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

namespace gloam {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Reset has two outcomes: a file that cannot be used is moved aside, while a usable store is
// emptied in place. This test holds the second: movedTo stays empty, no damaged-1 file appears and
// the returned store has no keys. The first store is a temporary, closed before Reset runs.
TEST(PrefsReset, AUsableStoreLosesEveryKeyAndStaysWhereItIs) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    test::OpenOrFail(file)->SetString("Language", "ru");
    std::string error, movedTo;
    auto prefs = SqlitePrefs::Reset(file, &error, &movedTo);
    ASSERT_NE(prefs, nullptr) << error;
    EXPECT_EQ(movedTo, "");
    EXPECT_TRUE(prefs->Keys().empty());
    EXPECT_FALSE(fs::exists(folder / "prefs.sqlite.damaged-1"));
}

// One way to make a store read-only: lock takes permissions away from the folder or the file, and
// problem is the part of the warning that tells the two apart.
struct ReadOnlyPlace {
    const char* name;
    const char* problem;
    std::function<void(const fs::path& folder, const fs::path& file)> lock;
};

void PrintTo(const ReadOnlyPlace& row, std::ostream* out) {
    *out << row.name;
}

class PrefsReadOnly : public ::testing::TestWithParam<ReadOnlyPlace> {};

TEST_P(PrefsReadOnly, TheStoreIsReadAndNeverWrittenWithAWarning) {
    test::ScratchFolder scratch;
    // The store gets a folder of its own inside the scratch folder, so a row can lock that folder
    // without touching the scratch folder itself.
    const fs::path folder = scratch / "data";
    const fs::path file = folder / "prefs.sqlite";
    fs::create_directory(folder);
    {
        // The store is closed at the end of this block, so both values are in the database file
        // before its bytes are recorded and its permissions taken away.
        auto prefs = test::OpenOrFail(file);
        ASSERT_NE(prefs, nullptr);
        prefs->SetString("Language", "ru");
        prefs->SetInt("qualitysettings", 2);
    }
    const std::string before = test::ReadBytes(file);
    GetParam().lock(folder, file);
    {
        // Root may write regardless of permissions, so that right is put aside for this block. The
        // store is declared later and therefore destroyed first, which means its closing also runs
        // without the right.
        test::WithoutPermissionOverrides asAPlainUser;
        if (!asAPlainUser.Effective()) GTEST_SKIP() << "root's file rights cannot be put aside";
        std::string warning;
        auto prefs = SqlitePrefs::OpenOrKeepInMemory(file, &warning);
        ASSERT_NE(prefs, nullptr);
        EXPECT_THAT(warning, HasSubstr(file.string()));
        EXPECT_THAT(warning, HasSubstr(GetParam().problem));
        EXPECT_THAT(warning, HasSubstr("its preferences are read"));
        // The warning must not claim that the file is unreadable, since the old values are still
        // served from it.
        EXPECT_THAT(warning, Not(HasSubstr("cannot be read")));
        EXPECT_EQ(prefs->GetString("Language"), "ru");
        EXPECT_EQ(prefs->GetInt("qualitysettings"), 2);
        // The change is visible through this store but stays in memory; the checks after the block
        // show that the file still holds "ru".
        prefs->SetString("Language", "en");
        EXPECT_EQ(prefs->GetString("Language"), "en");
    }
    // The permissions are given back so that the store can be opened normally below and the
    // scratch folder can be removed.
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::ReadBytes(file), before);
    EXPECT_EQ(test::OpenOrFail(file)->GetString("Language"), "ru");
}

INSTANTIATE_TEST_SUITE_P(
    Places, PrefsReadOnly,
    ::testing::Values(ReadOnlyPlace{"read_only_file", "the file is read-only",
                                    [](const fs::path&, const fs::path& file) {
                                        fs::permissions(file, fs::perms::owner_read);
                                    }},
                      ReadOnlyPlace{"read_only_folder", "cannot be written (its folder",
                                    [](const fs::path& folder, const fs::path&) {
                                        // Read and execute still let the file be found and opened,
                                        // but nothing can be created beside it, such as SQLite's
                                        // log. The file's own permissions are unchanged.
                                        fs::permissions(folder, fs::perms::owner_read |
                                                                    fs::perms::owner_exec);
                                    }}),
    test::CaseName());

// Another process's connection that holds the file's write lock until released.
class LockHolder {
public:
    // SQLite's locks work between connections, so a second connection in this process stands in
    // for another program. BEGIN IMMEDIATE takes the write lock at once, without having to write
    // anything.
    explicit LockHolder(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // If Release was called before, this second COMMIT finds no open transaction and just returns
    // an error, which is ignored.
    ~LockHolder() {
        Release();
        sqlite3_close(db_);
    }
    void Release() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

// What a fresh connection reads under key ("" when missing).
std::string OnDisk(const fs::path& file, const std::string& key) {
    auto prefs = test::OpenOrFail(file);
    // The "?" marks a store that could not be opened, so that this is not mistaken for a missing
    // key.
    return prefs ? prefs->GetString(key) : "?";
}

TEST(PrefsLocked, WritesWaitInMemoryAndTheLatestValueReachesTheFileOnceTheLockLetsGo) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    auto prefs = test::OpenOrFail(file);
    ASSERT_NE(prefs, nullptr);
    std::vector<std::string> errors, changes;
    prefs->SetErrorListener([&](const std::string& m) { errors.push_back(m); });
    prefs->SetChangeListener([&](const SqlitePrefs::Change& c) {
        changes.push_back(std::string(c.event) + " " + std::string(c.key));
    });
    // These two writes happen before the lock, so the deletion below concerns a key that is
    // already in the file.
    prefs->SetString("Language", "en");
    prefs->SetInt("qualitysettings", 1);
    {
        LockHolder other(file);
        prefs->SetString("Language", "ru");
        prefs->SetString("Language", "de");
        prefs->DeleteKey("qualitysettings");
        prefs->SetFloat("volume", 0.5);
        // Four changes wait as three entries, one for each key: the second value of Language
        // replaces the first, and the deletion counts as an entry too.
        EXPECT_EQ(prefs->PendingCount(), 3u);
        // Reads see the changes at once.
        EXPECT_EQ(prefs->GetString("Language"), "de");
        EXPECT_FALSE(prefs->HasKey("qualitysettings"));
        EXPECT_EQ(prefs->GetFloat("volume"), 0.5);
        EXPECT_EQ(prefs->Keys(), (std::vector<std::string>{"Language", "volume"}));
        // Thirty frames make half a second of game time. The lock is still held, so nothing may
        // leave the queue, and a wait this short must not be reported as an error.
        for (int frame = 0; frame < 30; ++frame)
            prefs->Tick(1.0 / 60.0);
        EXPECT_EQ(prefs->PendingCount(), 3u);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    // One tick as long as the whole retry interval makes the next attempt due, now that the
    // block's end has released the lock.
    prefs->Tick(SqlitePrefs::kRetrySeconds);
    EXPECT_EQ(prefs->PendingCount(), 0u);
    EXPECT_EQ(OnDisk(file, "Language"), "de");
    EXPECT_EQ(OnDisk(file, "qualitysettings"), "");
    EXPECT_EQ(OnDisk(file, "volume"), "0.5");
    EXPECT_TRUE(errors.empty());
    // Two changes came before the lock and four during it. Writing the waiting ones later must not
    // report them again, and the replaced "ru" still counts.
    EXPECT_EQ(changes.size(), 6u) << "every change is reported when the game makes it";
}

TEST(PrefsLocked, ADeleteAllWhileLockedDropsWhatWaitedBeforeItAndKeepsWhatCameAfter) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    auto prefs = test::OpenOrFail(file);
    ASSERT_NE(prefs, nullptr);
    // This value is already in the file, while Language below only waits in memory, so DeleteAll
    // has to cover both places.
    prefs->SetString("savedgame", "old");
    {
        LockHolder other(file);
        prefs->SetString("Language", "ru");
        prefs->DeleteAll();
        prefs->SetInt("qualitysettings", 3);
        EXPECT_EQ(prefs->Keys(), (std::vector<std::string>{"qualitysettings"}));
        EXPECT_FALSE(prefs->HasKey("savedgame"));
    }
    // Flush writes the waiting changes at once, without a tick, and returns true when they have
    // reached the file. The order must hold: first the deletion of everything, then
    // qualitysettings.
    EXPECT_TRUE(prefs->Flush());
    EXPECT_EQ(OnDisk(file, "savedgame"), "");
    EXPECT_EQ(OnDisk(file, "Language"), "");
    EXPECT_EQ(OnDisk(file, "qualitysettings"), "3");
}

TEST(PrefsLocked, ALockThatStaysIsReportedOnceAndWhatClosingCannotWriteIsNamed) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    // The lock is held through a pointer because it is taken inside the block, after the store has
    // opened, but must outlast the store.
    LockHolder* other = nullptr;
    // The list lives outside the block because the store still reports through its listener while
    // it is being closed.
    std::vector<std::string> errors;
    {
        auto prefs = test::OpenOrFail(file);
        ASSERT_NE(prefs, nullptr);
        prefs->SetErrorListener([&](const std::string& m) { errors.push_back(m); });
        other = new LockHolder(file);
        prefs->SetString("Language", "ru");
        // The ticks cover twice the time after which a lasting lock is reported, so a report
        // repeated at each such interval would show up as a second error.
        for (double t = 0; t < 2 * SqlitePrefs::kLockReportSeconds; t += 0.25)
            prefs->Tick(0.25);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(file.string()));
        EXPECT_THAT(errors[0], HasSubstr("kept in memory and tried again"));
    }
    delete other;
    // The second message comes from closing the store while the lock was still held.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[1], HasSubstr("could not be written and are lost"));
}

TEST(PrefsValues, AValueLargerThanTheCapIsRefusedAndOneStoredByAnotherProgramReadsAsMissing) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    auto prefs = test::OpenOrFail(file);
    ASSERT_NE(prefs, nullptr);
    std::vector<std::string> errors;
    prefs->SetErrorListener([&](const std::string& m) { errors.push_back(m); });
    prefs->SetString("savedgame", "small");
    // A value of exactly kMaxValueBytes is already refused. The refusal leaves the earlier value
    // in place and reports one error.
    prefs->SetString("savedgame", std::string(SqlitePrefs::kMaxValueBytes, 's'));
    EXPECT_EQ(prefs->GetString("savedgame"), "small");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("larger than the 16 MB"));

    // SQLite's printf pads the text to 20,000,000 characters, which is over the cap. Writing
    // through a separate connection goes around the check in SetString, so the limit has to be
    // applied on reading as well.
    test::RunSql(file, "INSERT INTO prefs VALUES ('huge', printf('%*s', 20000000, 'x'))");
    EXPECT_EQ(prefs->GetString("huge"), "");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[1], HasSubstr("\"huge\""));
    EXPECT_THAT(errors[1], HasSubstr("larger than the 16 MB"));
}

} // namespace
} // namespace gloam
