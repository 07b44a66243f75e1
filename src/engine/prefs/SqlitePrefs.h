// The preference store on SQLite: one database file in WAL mode, every write its own transaction.
#pragma once

#include "host/Prefs.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace gloam {

// Every committed write is in the file at once and survives a crash of the process. Save()
// checkpoints the write-ahead log into the database file and syncs it, so the writes also survive
// a power loss; Tick() does that a few seconds after a write, and closing the store does it too.
// Failures never throw: they go to the error listener (standard error by default) and leave the
// store as it was before the failed write.
class SqlitePrefs final : public Prefs {
public:
    // One committed change, reported after its transaction has committed.
    struct Change {
        std::string_view event; // "prefs.set", "prefs.delete" or "prefs.delete_all"
        std::string_view key;   // empty for "prefs.delete_all"
        Kind kind;              // the new value's kind for "prefs.set", else Kind::Missing
        std::string_view value; // the text, or the number in decimal; empty for deletes
    };
    using ChangeListener = std::function<void(const Change&)>;
    using ErrorListener = std::function<void(const std::string& message)>;

    // Real time between the first unsaved write and the Tick() that saves it.
    static constexpr double kSaveIntervalSeconds = 2.0;
    // PRAGMA user_version of the file layout this build reads and writes.
    static constexpr int kSchemaVersion = 1;

    // Opens the store at path, creating the file and its parent folders when missing. Returns
    // nullptr and a message naming the file when it cannot be opened or is not a valid store
    // (another program's file, a damaged or a newer store); such a file is left untouched.
    static std::unique_ptr<SqlitePrefs> Open(const std::filesystem::path& path, std::string* error);
    // A fresh store held in memory, for tests; nullptr only when SQLite cannot allocate one.
    static std::unique_ptr<SqlitePrefs> OpenInMemory();

    // Saves and closes.
    ~SqlitePrefs() override;
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    bool HasKey(std::string_view key) const override;
    Kind KindOf(std::string_view key) const override;
    // Another kind converts: a number reads as its decimal text, a float reads as an integer by
    // truncation toward zero (clamped to the int64 range), a text reads as the number it spells
    // (surrounding blanks allowed) or 0.
    std::string GetString(std::string_view key) const override;
    int64_t GetInt(std::string_view key) const override;
    double GetFloat(std::string_view key) const override;
    // A NaN cannot be stored (SQLite turns it into NULL): SetFloat refuses it as an error.
    void SetString(std::string_view key, std::string_view value) override;
    void SetInt(std::string_view key, int64_t value) override;
    void SetFloat(std::string_view key, double value) override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    void Save() override;
    std::vector<std::string> Keys() const override;

    // Called once per frame with the real (unscaled) seconds since the previous call; saves once
    // kSaveIntervalSeconds have passed since the first write that is not yet saved.
    void Tick(double realSeconds);

    // Listeners run on the caller's thread, inside the call that caused them (an error listener
    // also from the destructor, if the final save fails). Pass {} to remove one.
    void SetChangeListener(ChangeListener listener);
    void SetErrorListener(ErrorListener listener);

    // The database file, or ":memory:".
    const std::string& Path() const { return path_; }

private:
    struct ConnectionCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    static std::unique_ptr<SqlitePrefs> OpenAt(const std::string& path, bool inMemory,
                                               std::string* error);
    SqlitePrefs(Connection db, std::string path);
    bool Prepare(std::string* error);

    // Steps the lookup onto key's row and returns its kind; the caller resets select_.
    Kind Find(std::string_view key) const;
    // Runs one bound write statement between BEGIN IMMEDIATE and COMMIT, rolling back if any
    // step fails, and resets it.
    bool Write(std::string_view what, sqlite3_stmt* statement);
    void Committed(std::string_view event, std::string_view key, Kind kind, std::string_view value);
    void Fail(std::string_view what, std::string_view reason) const;

    std::string path_;
    bool dirty_ = false;
    double unsavedSeconds_ = 0.0;
    ChangeListener changeListener_;
    ErrorListener errorListener_;

    // The statements are declared after the connection so that they are finalized before it closes.
    Connection db_;
    Statement begin_, commit_, rollback_;
    Statement select_, upsert_, deleteKey_, deleteAll_, keys_;
};

// $XDG_DATA_HOME/gloam/prefs.sqlite when that is set to an absolute path, else
// $HOME/.local/share/gloam/prefs.sqlite (the home folder from the user database when HOME is
// unset). Open() creates the folder.
std::string DefaultPrefsPath();

} // namespace gloam
