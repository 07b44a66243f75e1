// The preference store on SQLite: one database file in WAL mode, every write its own transaction.
#pragma once

#include "host/Prefs.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
//
// A write never waits more than kFrameWaitMs for another process that holds the file's write
// lock (`gloam prefs`, a second game): the change is then kept in memory, where reads see it,
// and Tick() tries again on later frames (the latest value of a key wins). If the lock has not
// let go after kLockReportSeconds, the error listener hears of it once; closing the store waits
// kCloseWaitMs for a last try and reports what it could not write.
class SqlitePrefs final : public Prefs {
public:
    // One change, reported once the store has taken it: committed, or kept in memory until a
    // lock held by another process lets go.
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
    // The longest a write or a save inside a frame waits for another process's lock.
    static constexpr int kFrameWaitMs = 4;
    // Real time between tries of changes kept in memory, and until a lock that stays is reported.
    static constexpr double kRetrySeconds = 0.1;
    static constexpr double kLockReportSeconds = 5.0;
    // The longest opening, closing and Flush() wait for another process's lock.
    static constexpr int kCloseWaitMs = 1000;
    // The largest text (key and value together) the store writes or reads.
    static constexpr int64_t kMaxValueBytes = int64_t{16} << 20;

    // Why a store could not be opened as it is.
    enum class Refusal {
        None,
        Unwritable, // the file or its folder is read-only; the keys can still be read
        Unusable,   // not one of our stores: damaged, another program's, a newer store's
        Unavailable // not now, or not there: locked too long, a folder in the way, not a file
    };

    // Opens the store at path, creating the file and its parent folders when missing. Returns
    // nullptr and a message naming the file when it cannot be opened or is not a valid store
    // (another program's file, a damaged or a newer store); such a file is left untouched.
    static std::unique_ptr<SqlitePrefs> Open(const std::filesystem::path& path, std::string* error,
                                             Refusal* refusal = nullptr);
    // How the game opens its store: this never fails. A store that Open() refuses is replaced by
    // one in memory (holding a read-only store's keys, which are read but never written) and
    // `warning` names the file, what is wrong and, for a file that is not a usable store, the
    // command that starts a fresh one.
    static std::unique_ptr<SqlitePrefs> OpenOrKeepInMemory(const std::filesystem::path& path,
                                                           std::string* warning,
                                                           Refusal* refusal = nullptr);
    // Starts over at path: a usable store loses every key; a file that is not a usable store is
    // moved aside to "path.damaged-N" (its bytes kept, for a bug report) and a fresh store made.
    // Returns the fresh store, or nullptr with `error` set; `movedTo` names the moved file.
    static std::unique_ptr<SqlitePrefs> Reset(const std::filesystem::path& path, std::string* error,
                                              std::string* movedTo);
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
    std::size_t TextSize(std::string_view key) const override;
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

    // Called once per frame with the real (unscaled) seconds since the previous call; tries the
    // changes kept in memory again, and saves once kSaveIntervalSeconds have passed since the
    // first write that is not yet saved.
    void Tick(double realSeconds);
    // Writes the changes kept in memory, waiting up to waitMs for another process's lock; true
    // when none is left.
    bool Flush(int waitMs = kCloseWaitMs);
    // Changes kept in memory because the file was locked.
    size_t PendingCount() const { return pending_.size() + (pendingWipe_ ? 1 : 0); }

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
                                               std::string* error, Refusal* refusal);
    // Copies the keys of the store at path, opened read-only, into this one.
    bool CopyFrom(const std::string& path, std::string* error);
    bool Checkpoint(std::string* reason, bool* locked);
    SqlitePrefs(Connection db, std::string path);
    bool Prepare(std::string* error);

    // A change kept in memory: the key's new value, or its deletion (kind Missing).
    struct PendingValue {
        Kind kind = Kind::Missing;
        std::string text;
        int64_t integer = 0;
        double real = 0.0;
    };
    enum class WriteResult { Done, Locked, Failed };

    // Steps the lookup onto key's row and returns its kind; the caller resets select_.
    Kind Find(std::string_view key) const;
    // key's value (a change kept in memory, else the file's) as a std::string, int64_t or double.
    template <class T> T Read(std::string_view key) const;
    // The change kept in memory for key (a deletion when a delete-all waits), or nullptr.
    const PendingValue* PendingFor(std::string_view key) const;
    // Runs one bound write statement between BEGIN IMMEDIATE and COMMIT, rolling back if any
    // step fails, and resets it. A lock held by another process is Locked, without a report.
    WriteResult Write(std::string_view what, sqlite3_stmt* statement);
    // Runs the bound statement, or keeps the change (made by `make`) in memory while the file
    // is locked or earlier changes wait; false when it failed and was reported.
    bool WriteOrKeep(std::string_view what, sqlite3_stmt* bound, std::string_view key,
                     const std::function<PendingValue()>& make);
    bool FlushPending(std::string* reason);
    void Committed(std::string_view event, std::string_view key, Kind kind, std::string_view value);
    void Fail(std::string_view what, std::string_view reason) const;

    std::string path_;
    bool dirty_ = false;
    double unsavedSeconds_ = 0.0;
    // Changes waiting for another process's lock; a delete-all waits before them.
    std::map<std::string, PendingValue, std::less<>> pending_;
    bool pendingWipe_ = false;
    double pendingSeconds_ = 0.0, retryIn_ = 0.0;
    bool lockReported_ = false;
    ChangeListener changeListener_;
    ErrorListener errorListener_;

    // The statements are declared after the connection so that they are finalized before it closes.
    Connection db_;
    Statement begin_, commit_, rollback_;
    Statement select_, upsert_, deleteKey_, deleteAll_, keys_;
    Statement size_; // a text's row and type, read without its value
};

// $XDG_DATA_HOME/gloam/prefs.sqlite when that is set to an absolute path, else
// $HOME/.local/share/gloam/prefs.sqlite (the home folder from the user database when HOME is
// unset). Open() creates the folder.
std::string DefaultPrefsPath();

} // namespace gloam
