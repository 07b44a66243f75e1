// The SQLite preference store: opening and checking the file, typed reads, transactional writes.
#include "engine/prefs/SqlitePrefs.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <pwd.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace gloam {

namespace fs = std::filesystem;

namespace {

// PRAGMA application_id of our files ("GlmP"), so another program's SQLite file is recognised.
constexpr int64_t kApplicationId = 0x476C6D50;
// How long a write or a save waits for another process (such as `gloam prefs`) to let go.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kCreateSchema =
    "CREATE TABLE prefs ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  value NOT NULL CHECK (typeof(value) IN ('text', 'integer', 'real')));";

// Resets a statement and drops its bindings when the scope ends, so that a reused statement
// never holds a read open or points at a caller's buffer.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
};

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    out.append(text);
    out += '"';
    return out;
}

// The text is bound without a copy: the statement is reset before the caller's buffer goes away.
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

int64_t TruncateToInt(double value) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<int64_t>::max();
    if (value < -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

std::optional<double> ParseFloat(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int64_t TextToInt(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return value;
    // A fraction, an exponent or a whole number past the int64 range reads through a double.
    const std::optional<double> real = ParseFloat(text);
    return real ? TruncateToInt(*real) : 0;
}

double TextToFloat(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return ParseFloat(text).value_or(0.0);
}

// The shortest text that reads back as the same double.
std::string FloatToText(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string ErrorText(sqlite3* db, int rc) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

bool Exec(sqlite3* db, const char* sql, std::string* reason) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && reason) *reason = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// Runs a query whose first row's first column is the answer.
template <class T> bool QueryOne(sqlite3* db, const char* sql, T* out, std::string* reason) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    if (rc != SQLITE_OK) {
        *reason = ErrorText(db, rc);
        sqlite3_finalize(raw);
        return false;
    }
    rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) {
        if constexpr (std::is_same_v<T, std::string>) {
            *out = ColumnText(raw, 0);
        } else {
            *out = sqlite3_column_int64(raw, 0);
        }
    } else {
        *reason = rc == SQLITE_DONE ? std::string("no answer to ") + sql : ErrorText(db, rc);
    }
    sqlite3_finalize(raw);
    return rc == SQLITE_ROW;
}

enum class FileState { Fresh, Store, Refused };

// Decides, reading only, whether the open file is empty, one of our stores, or something that
// must be left alone; for the last, says why in reason.
FileState Inspect(sqlite3* db, bool checkIntegrity, std::string* reason) {
    int64_t applicationId = 0;
    int64_t userVersion = 0;
    int64_t objects = 0;
    std::string detail;
    if (!QueryOne(db, "PRAGMA application_id", &applicationId, &detail) ||
        !QueryOne(db, "PRAGMA user_version", &userVersion, &detail) ||
        !QueryOne(db, "SELECT count(*) FROM sqlite_schema", &objects, &detail)) {
        *reason = "cannot be read (" + detail + ")";
        return FileState::Refused;
    }
    if (objects == 0 && applicationId == 0 && userVersion == 0) return FileState::Fresh;
    if (applicationId != kApplicationId) {
        *reason = "is an SQLite database of another program, not a Gloam preference store";
        return FileState::Refused;
    }
    if (userVersion > SqlitePrefs::kSchemaVersion) {
        *reason = "was written by a newer Gloam (store version " + std::to_string(userVersion) +
                  ", this build reads version " + std::to_string(SqlitePrefs::kSchemaVersion) + ")";
        return FileState::Refused;
    }
    if (userVersion != SqlitePrefs::kSchemaVersion) {
        *reason = "has an unknown store version " + std::to_string(userVersion);
        return FileState::Refused;
    }
    if (checkIntegrity) {
        std::string verdict;
        if (!QueryOne(db, "PRAGMA quick_check(1)", &verdict, &detail)) verdict = detail;
        if (verdict != "ok") {
            *reason = "is damaged (" + verdict + ")";
            return FileState::Refused;
        }
    }
    return FileState::Store;
}

} // namespace

void SqlitePrefs::ConnectionCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void SqlitePrefs::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::Open(const fs::path& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "preference store: no file name given";
        return nullptr;
    }
    std::error_code ec;
    fs::path file = fs::absolute(path, ec);
    if (ec) file = path;
    const std::string name = file.string();
    const fs::path folder = file.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) {
            if (error)
                *error = "preference store " + Quoted(name) + ": cannot create its folder " +
                         Quoted(folder.string()) + " (" + ec.message() + ")";
            return nullptr;
        }
    }
    if (fs::is_directory(file, ec)) {
        if (error) *error = "preference store " + Quoted(name) + " is a folder, not a file";
        return nullptr;
    }
    return OpenAt(name, false, error);
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::OpenInMemory() {
    return OpenAt(":memory:", true, nullptr);
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::OpenAt(const std::string& path, bool inMemory,
                                                 std::string* error) {
    auto refuse = [&](const std::string& problem) -> std::unique_ptr<SqlitePrefs> {
        if (error) *error = "preference store " + Quoted(path) + " " + problem;
        return nullptr;
    };

    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) return refuse("cannot be opened (" + ErrorText(db.get(), rc) + ")");
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (sqlite3_db_readonly(db.get(), "main") == 1)
        return refuse("cannot be written (the file is read-only)");

    std::string reason;
    FileState state = Inspect(db.get(), !inMemory, &reason);
    if (state == FileState::Refused) return refuse(reason + "; the file was left untouched");

    // Write-ahead logging keeps every committed write whole through a crash; the mode is kept in
    // the file. An in-memory database has no log to keep.
    if (!inMemory) {
        std::string mode;
        if (!QueryOne(db.get(), "PRAGMA journal_mode=WAL", &mode, &reason))
            return refuse("cannot switch to write-ahead logging (" + reason + ")");
        if (mode != "wal")
            return refuse("cannot switch to write-ahead logging (the journal stays " +
                          Quoted(mode) + ")");
    }
    // In WAL mode NORMAL syncs at each checkpoint rather than at each commit: a commit survives
    // a crash of the process, and Save() makes it survive a power loss.
    if (!Exec(db.get(), "PRAGMA synchronous=NORMAL", &reason))
        return refuse("cannot be set up (" + reason + ")");

    if (state == FileState::Fresh) {
        // Look again under the write lock: another process may have made the store meanwhile.
        if (!Exec(db.get(), "BEGIN IMMEDIATE", &reason))
            return refuse("cannot be set up (" + reason + ")");
        state = Inspect(db.get(), false, &reason);
        bool ok = state != FileState::Refused;
        if (ok && state == FileState::Fresh) {
            const std::string stamp = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                      "; PRAGMA user_version=" + std::to_string(kSchemaVersion);
            ok = Exec(db.get(), kCreateSchema, &reason) && Exec(db.get(), stamp.c_str(), &reason);
        }
        if (ok) ok = Exec(db.get(), "COMMIT", &reason);
        if (!ok) {
            Exec(db.get(), "ROLLBACK", nullptr);
            return refuse(state == FileState::Refused ? reason + "; the file was left untouched"
                                                      : "cannot be set up (" + reason + ")");
        }
    }

    std::unique_ptr<SqlitePrefs> prefs(new SqlitePrefs(std::move(db), path));
    if (!prefs->Prepare(&reason)) return refuse("cannot be read (" + reason + ")");
    return prefs;
}

SqlitePrefs::SqlitePrefs(Connection db, std::string path)
    : path_(std::move(path)), db_(std::move(db)) {}

bool SqlitePrefs::Prepare(std::string* error) {
    struct Entry {
        Statement* statement;
        const char* sql;
    };
    const Entry entries[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
        {&select_, "SELECT value FROM prefs WHERE key = ?1"},
        {&upsert_, "INSERT INTO prefs (key, value) VALUES (?1, ?2)"
                   " ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
        {&deleteKey_, "DELETE FROM prefs WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM prefs"},
        {&keys_, "SELECT key FROM prefs ORDER BY key"},
    };
    for (const Entry& entry : entries) {
        sqlite3_stmt* raw = nullptr;
        const int rc =
            sqlite3_prepare_v3(db_.get(), entry.sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        entry.statement->reset(raw);
        if (rc != SQLITE_OK) {
            *error = ErrorText(db_.get(), rc);
            return false;
        }
    }
    return true;
}

SqlitePrefs::~SqlitePrefs() {
    if (dirty_) Save();
    // The statements are finalized, then the connection closes, which also removes the log.
}

void SqlitePrefs::SetChangeListener(ChangeListener listener) {
    changeListener_ = std::move(listener);
}

void SqlitePrefs::SetErrorListener(ErrorListener listener) {
    errorListener_ = std::move(listener);
}

void SqlitePrefs::Fail(std::string_view what, std::string_view reason) const {
    std::string message = "preference store " + Quoted(path_) + ": ";
    message.append(what);
    message += " failed (";
    message.append(reason);
    message += ')';
    if (errorListener_) {
        errorListener_(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

Prefs::Kind SqlitePrefs::Find(std::string_view key) const {
    sqlite3_stmt* statement = select_.get();
    BindText(statement, 1, key);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return Kind::Missing;
    if (rc != SQLITE_ROW) {
        Fail("reading " + Quoted(key), ErrorText(db_.get(), rc));
        return Kind::Missing;
    }
    switch (sqlite3_column_type(statement, 0)) {
    case SQLITE_INTEGER:
        return Kind::Int;
    case SQLITE_FLOAT:
        return Kind::Float;
    case SQLITE_NULL:
        return Kind::Missing; // the schema does not allow it
    default:
        return Kind::Text;
    }
}

bool SqlitePrefs::HasKey(std::string_view key) const {
    return KindOf(key) != Kind::Missing;
}

Prefs::Kind SqlitePrefs::KindOf(std::string_view key) const {
    ResetOnExit reset(select_.get());
    return Find(key);
}

std::string SqlitePrefs::GetString(std::string_view key) const {
    ResetOnExit reset(select_.get());
    switch (Find(key)) {
    case Kind::Text:
        return ColumnText(select_.get(), 0);
    case Kind::Int:
        return std::to_string(sqlite3_column_int64(select_.get(), 0));
    case Kind::Float:
        return FloatToText(sqlite3_column_double(select_.get(), 0));
    case Kind::Missing:
        break;
    }
    return {};
}

int64_t SqlitePrefs::GetInt(std::string_view key) const {
    ResetOnExit reset(select_.get());
    switch (Find(key)) {
    case Kind::Text:
        return TextToInt(ColumnText(select_.get(), 0));
    case Kind::Int:
        return sqlite3_column_int64(select_.get(), 0);
    case Kind::Float:
        return TruncateToInt(sqlite3_column_double(select_.get(), 0));
    case Kind::Missing:
        break;
    }
    return 0;
}

double SqlitePrefs::GetFloat(std::string_view key) const {
    ResetOnExit reset(select_.get());
    switch (Find(key)) {
    case Kind::Text:
        return TextToFloat(ColumnText(select_.get(), 0));
    case Kind::Int:
        return static_cast<double>(sqlite3_column_int64(select_.get(), 0));
    case Kind::Float:
        return sqlite3_column_double(select_.get(), 0);
    case Kind::Missing:
        break;
    }
    return 0.0;
}

std::vector<std::string> SqlitePrefs::Keys() const {
    ResetOnExit reset(keys_.get());
    std::vector<std::string> keys;
    int rc;
    while ((rc = sqlite3_step(keys_.get())) == SQLITE_ROW)
        keys.push_back(ColumnText(keys_.get(), 0));
    if (rc != SQLITE_DONE) Fail("listing the keys", ErrorText(db_.get(), rc));
    return keys;
}

bool SqlitePrefs::Write(std::string_view what, sqlite3_stmt* statement) {
    ResetOnExit resetStatement(statement);
    auto stepOnce = [this](sqlite3_stmt* s, std::string* reason) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && reason) *reason = ErrorText(db_.get(), rc);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    };
    std::string reason;
    if (!stepOnce(begin_.get(), &reason)) {
        Fail(what, reason);
        return false;
    }
    if (stepOnce(statement, &reason) && stepOnce(commit_.get(), &reason)) return true;
    // Some errors (a full disk, an I/O error) have already rolled the transaction back.
    if (!sqlite3_get_autocommit(db_.get())) stepOnce(rollback_.get(), nullptr);
    Fail(what, reason);
    return false;
}

void SqlitePrefs::Committed(std::string_view event, std::string_view key, Kind kind,
                            std::string_view value) {
    if (!dirty_) unsavedSeconds_ = 0.0;
    dirty_ = true;
    if (changeListener_) changeListener_(Change{event, key, kind, value});
}

void SqlitePrefs::SetString(std::string_view key, std::string_view value) {
    BindText(upsert_.get(), 1, key);
    BindText(upsert_.get(), 2, value);
    if (Write("setting " + Quoted(key), upsert_.get()))
        Committed("prefs.set", key, Kind::Text, value);
}

void SqlitePrefs::SetInt(std::string_view key, int64_t value) {
    BindText(upsert_.get(), 1, key);
    sqlite3_bind_int64(upsert_.get(), 2, value);
    if (Write("setting " + Quoted(key), upsert_.get()))
        Committed("prefs.set", key, Kind::Int, std::to_string(value));
}

void SqlitePrefs::SetFloat(std::string_view key, double value) {
    if (std::isnan(value)) {
        Fail("setting " + Quoted(key), "NaN is not a storable number; the key keeps its value");
        return;
    }
    BindText(upsert_.get(), 1, key);
    sqlite3_bind_double(upsert_.get(), 2, value);
    if (Write("setting " + Quoted(key), upsert_.get()))
        Committed("prefs.set", key, Kind::Float, FloatToText(value));
}

void SqlitePrefs::DeleteKey(std::string_view key) {
    BindText(deleteKey_.get(), 1, key);
    if (Write("deleting " + Quoted(key), deleteKey_.get()))
        Committed("prefs.delete", key, Kind::Missing, {});
}

void SqlitePrefs::DeleteAll() {
    if (Write("deleting all keys", deleteAll_.get()))
        Committed("prefs.delete_all", {}, Kind::Missing, {});
}

void SqlitePrefs::Save() {
    // TRUNCATE copies the whole log into the database file, syncs both and empties the log;
    // on an in-memory store it does nothing.
    const int rc =
        sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Fail("saving", ErrorText(db_.get(), rc));
        return;
    }
    dirty_ = false;
    unsavedSeconds_ = 0.0;
}

void SqlitePrefs::Tick(double realSeconds) {
    if (!dirty_ || !(realSeconds > 0.0)) return;
    unsavedSeconds_ += realSeconds;
    if (unsavedSeconds_ < kSaveIntervalSeconds) return;
    // A failed save is tried again one interval later, not every frame.
    unsavedSeconds_ = 0.0;
    Save();
}

std::string DefaultPrefsPath() {
    fs::path base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        std::string home;
        if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
            home = env;
        } else {
            passwd entry{};
            passwd* found = nullptr;
            std::vector<char> buffer(16384);
            if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
                found->pw_dir)
                home = found->pw_dir;
        }
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "gloam" / "prefs.sqlite").string();
}

} // namespace gloam
