// The store's file: where it lives, what it refuses to open (and what the game and a reset do
// with such a file), and when writes reach it.
#include "engine/prefs/PrefsTestFiles.h"
#include "engine/prefs/SqlitePrefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <functional>
#include <optional>

namespace gloam {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using test::MakeStore;
using test::RunSql;

// Drives SqlitePrefs against real files in scratch folders and checks what ends up on disk as well
// as what the store answers. Rows of unusable files pass through three entry points, Open,
// OpenOrKeepInMemory and Reset, and the bytes taken before the call are compared with those found
// after it. The saving tests read a copy of the database file without its log, because an open
// store shows a write whether or not it has reached that file. The path tests change the process
// environment and put it back afterwards.
struct UnusableFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* problem;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type; failures then show the row's name instead of a dump of its bytes.
void PrintTo(const UnusableFile& row, std::ostream* out) {
    *out << row.name;
}

// Holds no state of its own: each test makes its file anew from the row, so one more row adds a
// case to every TEST_P of this fixture.
class PrefsUnusableFile : public ::testing::TestWithParam<UnusableFile> {};

TEST_P(PrefsUnusableFile, IsRefusedWithAMessageNamingItAndLeftUntouched) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    GetParam().make(file);
    // Taken once make has finished with the file and before Open sees it, so a difference later
    // can only come from the store.
    const std::string before = test::ReadBytes(file);

    std::string error;
    EXPECT_EQ(SqlitePrefs::Open(file, &error), nullptr);
    EXPECT_THAT(error, HasSubstr(file.string()));
    EXPECT_THAT(error, HasSubstr(GetParam().problem));
    EXPECT_THAT(error, HasSubstr("left untouched"));
    EXPECT_EQ(test::ReadBytes(file), before);
}

TEST_P(PrefsUnusableFile, TheGameKeepsItsPreferencesInMemoryAndSaysHowToStartAfresh) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    GetParam().make(file);
    const std::string before = test::ReadBytes(file);
    {
        // The inner scope closes the store before the bytes are compared, so a write made on
        // closing would be caught too.
        std::string warning;
        auto prefs = SqlitePrefs::OpenOrKeepInMemory(file, &warning);
        ASSERT_NE(prefs, nullptr);
        EXPECT_THAT(warning, HasSubstr(file.string()));
        EXPECT_THAT(warning, HasSubstr("kept in memory"));
        // The warning has to hold the whole command with this file's path in it, not just the name
        // of the tool.
        EXPECT_THAT(warning, HasSubstr("gloam prefs --prefs " + file.string() + " delete-all"));
        prefs->SetString("Language", "ru");
        EXPECT_EQ(prefs->GetString("Language"), "ru");
    }
    EXPECT_EQ(test::ReadBytes(file), before) << "the file was written";
}

TEST_P(PrefsUnusableFile, ResetMovesTheFileAsideWithItsBytesAndStartsAFreshStore) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    // With the suffix 1 already taken, Reset has to go on to 2; the earlier file must keep its
    // content, which is checked below.
    test::WriteBytes(folder / "prefs.sqlite.damaged-1", "an earlier one");
    GetParam().make(file);
    const std::string before = test::ReadBytes(file);

    std::string error, movedTo;
    auto fresh = SqlitePrefs::Reset(file, &error, &movedTo);
    ASSERT_NE(fresh, nullptr) << error;
    EXPECT_EQ(movedTo, (folder / "prefs.sqlite.damaged-2").string());
    EXPECT_EQ(test::ReadBytes(movedTo), before);
    EXPECT_EQ(test::ReadBytes(folder / "prefs.sqlite.damaged-1"), "an earlier one");
    EXPECT_TRUE(fresh->Keys().empty());
    fresh->SetString("Language", "en");
    // Closed before the file is opened again, so that "en" has to come from the file at the
    // original path and not from a store still in use.
    fresh.reset();
    EXPECT_EQ(test::OpenOrFail(file)->GetString("Language"), "en");
}

// Each row's third field is a phrase that the refusal must contain, so a file refused for the
// wrong reason fails its case. The names become part of the test names, so they must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PrefsUnusableFile,
    ::testing::Values(
        UnusableFile{"text_file",
                     [](const fs::path& f) { test::WriteBytes(f, "language=ru\nquality=2\n"); },
                     "not a database"},
        UnusableFile{"random_bytes",
                     [](const fs::path& f) {
                         // A fixed formula keeps the case the same on every run. The bytes begin
                         // 13, 151, 38, which is not the text that opens an SQLite file.
                         std::string bytes(10000, '\0');
                         for (size_t i = 0; i < bytes.size(); ++i)
                             bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
                         test::WriteBytes(f, bytes);
                     },
                     "not a database"},
        UnusableFile{"another_programs_database",
                     [](const fs::path& f) {
                         // A sound SQLite database, so only what it contains can show that it is
                         // not a store.
                         RunSql(f,
                                "CREATE TABLE users (name TEXT); INSERT INTO users VALUES ('a');");
                     },
                     "another program"},
        UnusableFile{"another_programs_table_named_prefs",
                     [](const fs::path& f) {
                         // The table bears the name the store uses, so finding a table called
                         // prefs is not enough to accept a file.
                         RunSql(f, "CREATE TABLE prefs (key TEXT, value);"
                                   "INSERT INTO prefs VALUES ('a', 1);");
                     },
                     "another program"},
        // Our own store with something of another's in it: a trigger that makes every write
        // run a long query, a view, a table more, our table defined otherwise.
        UnusableFile{"store_with_a_trigger",
                     [](const fs::path& f) {
                         // The 200 keys go in before the trigger exists; the other way round, each
                         // of those inserts would run the long query.
                         MakeStore(f);
                         RunSql(f, "CREATE TRIGGER slow AFTER INSERT ON prefs BEGIN "
                                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                   "FROM c WHERE x < 100000000) SELECT count(*) FROM c; END;");
                     },
                     "trigger \"slow\""},
        UnusableFile{"store_with_a_view",
                     [](const fs::path& f) {
                         MakeStore(f);
                         RunSql(f, "CREATE VIEW keys AS SELECT key FROM prefs;");
                     },
                     "view \"keys\""},
        UnusableFile{"store_with_another_table",
                     [](const fs::path& f) {
                         MakeStore(f);
                         RunSql(f, "CREATE TABLE extra (x);");
                     },
                     "table \"extra\""},
        UnusableFile{"store_whose_table_checks_otherwise",
                     [](const fs::path& f) {
                         MakeStore(f);
                         RunSql(f, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                                   "'CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value)' "
                                   "WHERE name = 'prefs';");
                     },
                     "table \"prefs\""},
        UnusableFile{"store_from_a_newer_build",
                     [](const fs::path& f) {
                         MakeStore(f);
                         // SQLite keeps user_version for the application and gives it no meaning
                         // itself, so this store differs from a good one by that number alone.
                         RunSql(f, "PRAGMA user_version = 2;");
                     },
                     "newer"},
        UnusableFile{"damaged_store",
                     [](const fs::path& f) {
                         // Damage needs a file of more than three 4096-byte pages, and 200 values
                         // of 500 bytes give about 100,000 bytes. It spares the first page, so the
                         // header still reads as a database.
                         MakeStore(f);
                         test::Damage(f);
                     },
                     "damaged"}),
    test::CaseName());

// A store that a killed writer left with its newest commit still in the log, then damaged:
// opening it leaves the log as it is, and starting over moves the file and its log aside.
TEST(PrefsFile, ADamagedStoresLogIsLeftAsItIsAndMovedAsideWithIt) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    const std::string log = file.string() + "-wal";
    MakeStore(file);
    // A separate process is needed because the last connection to close normally would move the
    // log into the database and delete it. The child opens its own connection after the fork, as
    // SQLite connections must not be carried across one.
    const pid_t writer = fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // With automatic checkpoints off, the insert stays in the log however many pages that
        // holds.
        sqlite3_exec(db,
                     "PRAGMA wal_autocheckpoint=0; "
                     "INSERT INTO prefs (key, value) VALUES ('newest', 'kept in the log')",
                     nullptr, nullptr, nullptr);
        _exit(0); // killed before it closes: the commit is only in the log
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    const std::string logBytes = test::ReadBytes(log);
    // Also shows that the child's insert took place, since the results of its SQLite calls are not
    // looked at.
    ASSERT_FALSE(logBytes.empty());
    test::Damage(file);

    std::string error;
    EXPECT_EQ(SqlitePrefs::Open(file, &error), nullptr);
    EXPECT_THAT(error, HasSubstr("left untouched"));
    // An ordinary SQLite connection could fold the log into the database or delete it on closing;
    // equal bytes show that the refused Open did neither.
    EXPECT_EQ(test::ReadBytes(log), logBytes);

    std::string movedTo;
    auto fresh = SqlitePrefs::Reset(file, &error, &movedTo);
    ASSERT_NE(fresh, nullptr) << error;
    // SQLite finds a log by the database's name plus "-wal", so the log has to take the new name
    // along with its file. Left behind, it would lie beside the fresh store.
    EXPECT_EQ(test::ReadBytes(movedTo + "-wal"), logBytes);
}

TEST(PrefsFile, OpeningCreatesTheMissingFoldersAndTheFile) {
    test::ScratchFolder folder;
    const fs::path file = folder / "a" / "b" / "prefs.sqlite";
    {
        auto prefs = test::OpenOrFail(file);
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->Path(), file.string());
        prefs->SetInt("qualitysettings", 1);
    }
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(PrefsFile, AnEmptyFileIsTakenAsANewStore) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    // Leaves a file of zero bytes, which SQLite itself reads as a database with nothing in it,
    // unlike the text file refused above.
    test::WriteBytes(file, "");
    auto prefs = test::OpenOrFail(file);
    ASSERT_NE(prefs, nullptr);
    prefs->SetString("Language", "en");
    EXPECT_EQ(prefs->GetString("Language"), "en");
}

TEST(PrefsFile, APathThatCannotHoldAFileIsRefusedWithAMessageNamingIt) {
    test::ScratchFolder folder;
    fs::create_directory(folder / "prefs.sqlite");
    test::WriteBytes(folder / "blocker", "a file where a folder should be");
    // In the first path the file's own name is taken by a folder; in the second the parent is a
    // regular file, so no folder can be made there.
    const fs::path cases[] = {folder / "prefs.sqlite", folder / "blocker" / "prefs.sqlite"};
    for (const fs::path& file : cases) {
        SCOPED_TRACE(file.string());
        std::string error;
        EXPECT_EQ(SqlitePrefs::Open(file, &error), nullptr);
        EXPECT_THAT(error, HasSubstr(file.string()));
    }
}

TEST(PrefsFile, TwoStoresOnOneFileSeeEachOthersWrites) {
    // The game and `gloam prefs` may have the same file open at once.
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    auto game = test::OpenOrFail(file);
    auto tool = test::OpenOrFail(file);
    ASSERT_TRUE(game && tool);
    // Both stores were open before this write, so the other one cannot answer from values it
    // loaded on opening.
    game->SetString("Language", "ru");
    EXPECT_EQ(tool->GetString("Language"), "ru");
    tool->DeleteAll();
    EXPECT_FALSE(game->HasKey("Language"));
}

// What a copy of the database file alone, without its write-ahead log, holds under key.
std::optional<std::string> InDatabaseFileAlone(const fs::path& file, const std::string& key) {
    test::ScratchFolder elsewhere;
    // The copy has no log beside it, so a write that is still only in the original's log is
    // missing here: the result is then the older value, or nullopt if the key was never saved.
    const fs::path copy = elsewhere / "copy.sqlite";
    fs::copy_file(file, copy);
    auto prefs = test::OpenOrFail(copy);
    if (!prefs || !prefs->HasKey(key)) return std::nullopt;
    return prefs->GetString(key);
}

TEST(PrefsSaving, SaveMovesEveryWriteIntoTheDatabaseFile) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    auto prefs = test::OpenOrFail(file);
    ASSERT_NE(prefs, nullptr);
    prefs->SetString("Language", "ru");
    // The store stays open while the copy is read, so the value can only have got there through
    // Save and not through closing.
    prefs->Save();
    EXPECT_EQ(InDatabaseFileAlone(file, "Language"), "ru");
}

TEST(PrefsSaving, ClosingTheStoreSavesIt) {
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    // The temporary pointer is destroyed at the end of this statement, which closes the store
    // before the copy is made.
    test::OpenOrFail(file)->SetString("Language", "ru");
    EXPECT_EQ(InDatabaseFileAlone(file, "Language"), "ru");
}

// Ticks are given as fractions of the save interval, so the rows stay right if the interval
// changes. The flag says whether the second value should have reached the database file.
struct TickSchedule {
    const char* name;
    std::vector<double> beforeWrite;
    std::vector<double> afterWrite;
    bool saved;
};

void PrintTo(const TickSchedule& row, std::ostream* out) {
    *out << row.name;
}

class PrefsTickSchedule : public ::testing::TestWithParam<TickSchedule> {};

TEST_P(PrefsTickSchedule, SavesOnceTheIntervalHasPassedSinceTheFirstUnsavedWrite) {
    constexpr double interval = SqlitePrefs::kSaveIntervalSeconds;
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    auto prefs = test::OpenOrFail(file);
    ASSERT_NE(prefs, nullptr);
    // Saving "en" first leaves nothing unsaved while the beforeWrite ticks run, and gives the file
    // a known older value to show when "ru" has not been saved.
    prefs->SetString("Language", "en");
    prefs->Save();
    for (double fraction : GetParam().beforeWrite)
        prefs->Tick(fraction * interval);
    prefs->SetString("Language", "ru");
    for (double fraction : GetParam().afterWrite)
        prefs->Tick(fraction * interval);
    EXPECT_EQ(InDatabaseFileAlone(file, "Language"), GetParam().saved ? "ru" : "en");
}

// Three ticks of 0.3 make 0.9 of the interval and save nothing; a fourth makes 1.2 and saves. The
// 5.0 passed before the write must not count, or the 0.5 after it would be enough.
INSTANTIATE_TEST_SUITE_P(
    Schedules, PrefsTickSchedule,
    ::testing::Values(TickSchedule{"no_ticks", {}, {}, false},
                      TickSchedule{"short_of_the_interval", {}, {0.3, 0.3, 0.3}, false},
                      TickSchedule{
                          "frames_adding_up_to_the_interval", {}, {0.3, 0.3, 0.3, 0.3}, true},
                      TickSchedule{"one_long_frame", {}, {1.5}, true},
                      TickSchedule{"time_before_the_write_does_not_count", {5.0}, {0.5}, false},
                      TickSchedule{"negative_time_does_not_count", {}, {-3.0, 0.9}, false}),
    test::CaseName());

// A null pointer stands for an unset variable, which is a different case from one set to an empty
// string.
struct Environment {
    const char* name;
    const char* dataHome;
    const char* home;
    const char* expected;
};

void PrintTo(const Environment& row, std::ostream* out) {
    *out << row.name;
}

// The environment belongs to the whole process, so the fixture records both variables before each
// case and restores them after it, even when an assertion has failed.
class PrefsDefaultPath : public ::testing::TestWithParam<Environment> {
protected:
    void SetUp() override {
        for (const char* variable : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(variable);
            // The value is copied because the pointer from getenv may stop being valid once setenv
            // changes the variable. An empty optional records that it was unset, so that TearDown
            // removes it again.
            saved_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [variable, value] : saved_)
            Put(variable, value ? value->c_str() : nullptr);
    }
    static void Put(const char* variable, const char* value) {
        if (value) {
            setenv(variable, value, 1);
        } else {
            unsetenv(variable);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_P(PrefsDefaultPath, FollowsTheUsersDataFolder) {
    // Both variables are put in place for every case, so the result does not depend on who runs
    // the tests.
    Put("XDG_DATA_HOME", GetParam().dataHome);
    Put("HOME", GetParam().home);
    EXPECT_EQ(DefaultPrefsPath(), GetParam().expected);
}

// An absolute data folder is used directly, as /data gives /data/gloam/prefs.sqlite; an unset,
// empty or relative one falls back to .local/share under the home folder.
INSTANTIATE_TEST_SUITE_P(
    Environments, PrefsDefaultPath,
    ::testing::Values(Environment{"data_home_set", "/data", "/home/u", "/data/gloam/prefs.sqlite"},
                      Environment{"data_home_unset", nullptr, "/home/u",
                                  "/home/u/.local/share/gloam/prefs.sqlite"},
                      Environment{"data_home_empty", "", "/home/u",
                                  "/home/u/.local/share/gloam/prefs.sqlite"},
                      Environment{"data_home_relative_is_ignored", "data", "/home/u",
                                  "/home/u/.local/share/gloam/prefs.sqlite"}),
    test::CaseName());

} // namespace
} // namespace gloam
