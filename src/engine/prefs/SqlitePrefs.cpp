// The SQLite preference store: opening and checking the file, typed reads, transactional writes.
#include "engine/prefs/SqlitePrefs.h"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <pwd.h>
#include <stdio.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace gloam {

namespace fs = std::filesystem;

namespace {

// PRAGMA application_id of our files ("GlmP"), so another program's SQLite file is recognised.
constexpr int64_t kApplicationId = 0x476C6D50;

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

enum class FileState { Fresh, Store, Refused, Unavailable };

// Whether the file's schema is exactly ours: the one table as kCreateSchema makes it and the
// index of its key, nothing else. Triggers, views and other objects run (or make SQLite run)
// code of the file's own on every read or write; `found` names the first that is not ours.
bool SchemaIsOurs(sqlite3* db, std::string* found) {
    std::string ourTable = kCreateSchema;
    ourTable.pop_back(); // SQLite keeps the statement without its semicolon
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name", -1, &raw,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        *found = sqlite3_errmsg(db);
        return false;
    }
    bool ours = true;
    int rows = 0;
    while (ours && sqlite3_step(raw) == SQLITE_ROW) {
        ++rows;
        const std::string type = ColumnText(raw, 0), name = ColumnText(raw, 1);
        const bool sqlIsNull = sqlite3_column_type(raw, 2) == SQLITE_NULL;
        const std::string sql = sqlIsNull ? std::string() : ColumnText(raw, 2);
        const bool table = type == "table" && name == "prefs" && !sqlIsNull && sql == ourTable;
        const bool index = type == "index" && name == "sqlite_autoindex_prefs_1" && sqlIsNull;
        if (!table && !index) {
            *found = "a " + type + " " + Quoted(name);
            ours = false;
        }
    }
    sqlite3_finalize(raw);
    if (ours && rows != 2) {
        *found = "not the table and index of a store";
        ours = false;
    }
    return ours;
}

// Decides, reading only, whether the open file is empty, one of our stores, something that must
// be left alone (Refused) or cannot be read now (Unavailable, such as locked); says why in reason.
FileState Inspect(sqlite3* db, bool checkIntegrity, std::string* reason) {
    int64_t applicationId = 0;
    int64_t userVersion = 0;
    int64_t objects = 0;
    std::string detail;
    if (!QueryOne(db, "PRAGMA application_id", &applicationId, &detail) ||
        !QueryOne(db, "PRAGMA user_version", &userVersion, &detail) ||
        !QueryOne(db, "SELECT count(*) FROM sqlite_schema", &objects, &detail)) {
        *reason = "cannot be read (" + detail + ")";
        const int code = sqlite3_errcode(db);
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? FileState::Refused
                                                               : FileState::Unavailable;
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
    if (std::string found; !SchemaIsOurs(db, &found)) {
        *reason = "is not laid out as a Gloam preference store (it holds " + found +
                  ", which no Gloam store has)";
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

std::string TooLarge() {
    return "the key and value are larger than the " +
           std::to_string(SqlitePrefs::kMaxValueBytes >> 20) +
           " MB a preference may hold; the key keeps its value";
}

// A path as one word of a shell command line.
std::string ShellWord(const std::string& text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789/._-+:@") == std::string::npos;
    if (plain) return text;
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether this process may write in the folder or the file: effective rights, so that a
// privileged process that dropped them is told no too.
bool MayWrite(const fs::path& path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Settings every connection gets before it reads anything: the file's schema may not run
// functions or change itself behind SQLite's back, whatever it holds.
void Defend(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
}

bool Locked(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

void SqlitePrefs::ConnectionCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void SqlitePrefs::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::Open(const fs::path& path, std::string* error,
                                               Refusal* refusal) {
    auto refuse = [&](Refusal why, const std::string& message) -> std::unique_ptr<SqlitePrefs> {
        if (error) *error = message;
        if (refusal) *refusal = why;
        return nullptr;
    };
    if (refusal) *refusal = Refusal::None;
    if (path.empty()) return refuse(Refusal::Unavailable, "preference store: no file name given");
    std::error_code ec;
    fs::path file = fs::absolute(path, ec);
    if (ec) file = path;
    const std::string name = file.string();
    const fs::path folder = file.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec)
            return refuse(Refusal::Unavailable,
                          "preference store " + Quoted(name) + ": cannot create its folder " +
                              Quoted(folder.string()) + " (" + ec.message() + ")");
    }
    const fs::file_status status = fs::status(file, ec);
    if (fs::is_directory(status))
        return refuse(Refusal::Unavailable,
                      "preference store " + Quoted(name) + " is a folder, not a file");
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status))
        return refuse(Refusal::Unavailable, "preference store " + Quoted(name) +
                                                " is not a regular file (a device or a pipe)");
    // The write-ahead log and its index live beside the file, so a read-only folder makes the
    // store read-only even when the file itself could be written.
    if (!folder.empty() && !MayWrite(folder))
        return refuse(Refusal::Unwritable, "preference store " + Quoted(name) +
                                               " cannot be written (its folder " +
                                               Quoted(folder.string()) + " is read-only)");
    if (exists && !MayWrite(file))
        return refuse(Refusal::Unwritable, "preference store " + Quoted(name) +
                                               " cannot be written (the file is read-only)");
    return OpenAt(name, false, error, refusal);
}

std::unique_ptr<SqlitePrefs>
SqlitePrefs::OpenOrKeepInMemory(const fs::path& path, std::string* warning, Refusal* refusal) {
    std::string error;
    Refusal why = Refusal::None;
    if (auto prefs = Open(path, &error, &why)) {
        if (refusal) *refusal = why;
        return prefs;
    }
    if (refusal) *refusal = why;
    auto memory = OpenInMemory();
    std::string message = error;
    if (why == Refusal::Unwritable) {
        std::string readError;
        std::error_code ec;
        const std::string file = fs::absolute(path, ec).string();
        if (!fs::exists(file, ec) || memory->CopyFrom(file, &readError)) {
            if (warning)
                *warning = message + "; its preferences are read, and changes are kept in memory "
                                     "this session only";
            return memory;
        }
        message += "; reading it failed too (" + readError + ")";
    }
    message += "; preferences are kept in memory this session only";
    if (why == Refusal::Unusable)
        message += "; `gloam prefs --prefs " + ShellWord(path.string()) +
                   " delete-all` moves the file aside and starts a fresh store";
    if (warning) *warning = message;
    return memory;
}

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

bool SqlitePrefs::CopyFrom(const std::string& path, std::string* error) {
    // Without write access the log index may not be creatable: the file is then read as it is
    // on disk.
    for (const bool immutable : {false, true}) {
        std::string uri = "file:";
        for (char c : path) {
            if (c == '?' || c == '#' || c == '%') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                uri += hex;
            } else {
                uri += c;
            }
        }
        if (immutable) uri += "?immutable=1";
        sqlite3* raw = nullptr;
        const int rc =
            sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        Connection db(raw);
        if (rc != SQLITE_OK) {
            *error = ErrorText(db.get(), rc);
            continue;
        }
        Defend(db.get());
        sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxValueBytes));
        std::string reason;
        const FileState state = Inspect(db.get(), true, &reason);
        if (state == FileState::Fresh) return true;
        if (state != FileState::Store) {
            *error = "the file " + reason;
            if (state == FileState::Refused) return false;
            continue;
        }
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db.get(), "SELECT key, value FROM prefs", -1, &rows, nullptr) !=
            SQLITE_OK) {
            *error = sqlite3_errmsg(db.get());
            sqlite3_finalize(rows);
            continue;
        }
        Statement statement(rows);
        int step;
        while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
            const std::string key = ColumnText(rows, 0);
            switch (sqlite3_column_type(rows, 1)) {
            case SQLITE_INTEGER:
                SetInt(key, sqlite3_column_int64(rows, 1));
                break;
            case SQLITE_FLOAT:
                SetFloat(key, sqlite3_column_double(rows, 1));
                break;
            default:
                SetString(key, ColumnText(rows, 1));
                break;
            }
        }
        if (step == SQLITE_DONE) return true;
        *error = sqlite3_errmsg(db.get());
        DeleteAll();
    }
    return false;
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::OpenInMemory() {
    return OpenAt(":memory:", true, nullptr, nullptr);
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::OpenAt(const std::string& path, bool inMemory,
                                                 std::string* error, Refusal* refusal) {
    Refusal kind = Refusal::Unavailable;
    auto refuse = [&](const std::string& problem) -> std::unique_ptr<SqlitePrefs> {
        if (error) *error = "preference store " + Quoted(path) + " " + problem;
        if (refusal) *refusal = kind;
        return nullptr;
    };

    // A file already there is looked at first through a read-only connection that never
    // checkpoints: closing a writer's connection on a store that is then refused would fold its
    // log into the file and delete it (and the newest commits with it) before the file is moved
    // aside whole.
    bool inspected = false;
    std::error_code sizeError;
    if (!inMemory && std::filesystem::file_size(path, sizeError) > 0 && !sizeError) {
        sqlite3* look = nullptr;
        const int lookRc = sqlite3_open_v2(path.c_str(), &look, SQLITE_OPEN_READONLY, nullptr);
        Connection reader(look);
        if (lookRc == SQLITE_OK) {
            sqlite3_db_config(reader.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            Defend(reader.get());
            sqlite3_busy_timeout(reader.get(), kCloseWaitMs);
            std::string why;
            const FileState seen = Inspect(reader.get(), true, &why);
            if (seen == FileState::Refused) {
                kind = Refusal::Unusable;
                return refuse(why + "; the file was left untouched");
            }
            inspected = seen == FileState::Store;
        }
    }

    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) return refuse("cannot be opened (" + ErrorText(db.get(), rc) + ")");
    Defend(db.get());
    // Opening may wait for another process's lock; the frames' writes wait far less (below).
    sqlite3_busy_timeout(db.get(), kCloseWaitMs);
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxValueBytes));
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        kind = Refusal::Unwritable;
        return refuse("cannot be written (the file is read-only)");
    }

    std::string reason;
    FileState state = Inspect(db.get(), !inMemory && !inspected, &reason);
    if (state == FileState::Refused) kind = Refusal::Unusable;
    if (state == FileState::Refused || state == FileState::Unavailable)
        return refuse(reason + "; the file was left untouched");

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
        bool ok = state == FileState::Fresh || state == FileState::Store;
        if (ok && state == FileState::Fresh) {
            const std::string stamp = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                      "; PRAGMA user_version=" + std::to_string(kSchemaVersion);
            ok = Exec(db.get(), kCreateSchema, &reason) && Exec(db.get(), stamp.c_str(), &reason);
        }
        if (ok) ok = Exec(db.get(), "COMMIT", &reason);
        if (!ok) {
            Exec(db.get(), "ROLLBACK", nullptr);
            if (state == FileState::Refused) kind = Refusal::Unusable;
            return refuse(state == FileState::Refused ? reason + "; the file was left untouched"
                                                      : "cannot be set up (" + reason + ")");
        }
    }

    std::unique_ptr<SqlitePrefs> prefs(new SqlitePrefs(std::move(db), path));
    if (!prefs->Prepare(&reason)) return refuse("cannot be read (" + reason + ")");
    sqlite3_busy_timeout(prefs->db_.get(), kFrameWaitMs);
    if (refusal) *refusal = Refusal::None;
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
        {&size_, "SELECT rowid, typeof(value) FROM prefs WHERE key = ?1"},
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
    sqlite3_busy_timeout(db_.get(), kCloseWaitMs);
    if (PendingCount() > 0) {
        const size_t count = PendingCount();
        std::string reason;
        if (!FlushPending(&reason)) {
            Fail("closing", std::to_string(count) + " change(s) kept in memory could not be " +
                                "written and are lost: " + reason);
            return; // the lock that stopped them stops the checkpoint too
        }
    }
    if (dirty_) {
        std::string reason;
        bool locked = false;
        if (!Checkpoint(&reason, &locked)) Fail("saving", reason);
    }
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
        Fail("reading " + Quoted(key), rc == SQLITE_TOOBIG
                                           ? "the value is larger than the " +
                                                 std::to_string(kMaxValueBytes >> 20) +
                                                 " MB a preference may hold; it reads as missing"
                                           : ErrorText(db_.get(), rc));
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

const SqlitePrefs::PendingValue* SqlitePrefs::PendingFor(std::string_view key) const {
    static const PendingValue kDeleted;
    if (PendingCount() == 0) return nullptr;
    if (auto it = pending_.find(key); it != pending_.end()) return &it->second;
    return pendingWipe_ ? &kDeleted : nullptr;
}

// typeof() and the blob handle read only the row's header, never a text's bytes: a huge
// value is measured without being loaded.
std::size_t SqlitePrefs::TextSize(std::string_view key) const {
    if (PendingFor(key) != nullptr) return GetString(key).size();
    sqlite_int64 row = 0;
    {
        sqlite3_stmt* statement = size_.get();
        ResetOnExit reset(statement);
        BindText(statement, 1, key);
        if (sqlite3_step(statement) != SQLITE_ROW) return 0;
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        if (type == nullptr || std::string_view(type) != "text") return GetString(key).size();
        row = sqlite3_column_int64(statement, 0);
    }
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db_.get(), "main", "prefs", "value", row, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return GetString(key).size();
    }
    const int bytes = sqlite3_blob_bytes(blob);
    sqlite3_blob_close(blob);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

bool SqlitePrefs::HasKey(std::string_view key) const {
    return KindOf(key) != Kind::Missing;
}

Prefs::Kind SqlitePrefs::KindOf(std::string_view key) const {
    if (const PendingValue* p = PendingFor(key)) return p->kind;
    ResetOnExit reset(select_.get());
    return Find(key);
}

std::string SqlitePrefs::GetString(std::string_view key) const {
    if (const PendingValue* p = PendingFor(key)) {
        switch (p->kind) {
        case Kind::Text:
            return p->text;
        case Kind::Int:
            return std::to_string(p->integer);
        case Kind::Float:
            return FloatToText(p->real);
        case Kind::Missing:
            return {};
        }
    }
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
    if (const PendingValue* p = PendingFor(key)) {
        switch (p->kind) {
        case Kind::Text:
            return TextToInt(p->text);
        case Kind::Int:
            return p->integer;
        case Kind::Float:
            return TruncateToInt(p->real);
        case Kind::Missing:
            return 0;
        }
    }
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
    if (const PendingValue* p = PendingFor(key)) {
        switch (p->kind) {
        case Kind::Text:
            return TextToFloat(p->text);
        case Kind::Int:
            return static_cast<double>(p->integer);
        case Kind::Float:
            return p->real;
        case Kind::Missing:
            return 0.0;
        }
    }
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
    if (!pendingWipe_) {
        int rc;
        while ((rc = sqlite3_step(keys_.get())) == SQLITE_ROW)
            keys.push_back(ColumnText(keys_.get(), 0));
        if (rc != SQLITE_DONE) Fail("listing the keys", ErrorText(db_.get(), rc));
    }
    if (pending_.empty()) return keys;
    // The changes kept in memory, merged in; both lists are in byte order already.
    std::vector<std::string> merged;
    auto file = keys.begin();
    for (const auto& [key, value] : pending_) {
        for (; file != keys.end() && *file < key; ++file)
            merged.push_back(std::move(*file));
        if (file != keys.end() && *file == key) ++file;
        if (value.kind != Kind::Missing) merged.push_back(key);
    }
    for (; file != keys.end(); ++file)
        merged.push_back(std::move(*file));
    return merged;
}

SqlitePrefs::WriteResult SqlitePrefs::Write(std::string_view what, sqlite3_stmt* statement) {
    ResetOnExit resetStatement(statement);
    int failed = SQLITE_OK;
    auto stepOnce = [&](sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) failed = rc;
        return rc == SQLITE_DONE;
    };
    if (!stepOnce(begin_.get())) {
        if (Locked(failed)) return WriteResult::Locked;
        Fail(what, ErrorText(db_.get(), failed));
        return WriteResult::Failed;
    }
    if (stepOnce(statement) && stepOnce(commit_.get())) return WriteResult::Done;
    const std::string reason = failed == SQLITE_TOOBIG ? TooLarge() : ErrorText(db_.get(), failed);
    // Some errors (a full disk, an I/O error) have already rolled the transaction back.
    if (!sqlite3_get_autocommit(db_.get())) {
        const int keep = failed;
        stepOnce(rollback_.get());
        failed = keep;
    }
    if (Locked(failed)) return WriteResult::Locked;
    Fail(what, reason);
    return WriteResult::Failed;
}

bool SqlitePrefs::WriteOrKeep(std::string_view what, sqlite3_stmt* bound, std::string_view key,
                              const std::function<PendingValue()>& make) {
    if (PendingCount() == 0) {
        const WriteResult result = Write(what, bound);
        if (result == WriteResult::Done) return true;
        if (result == WriteResult::Failed) return false;
    } else {
        // Earlier changes wait for the lock: this one waits behind them, unwritten.
        sqlite3_reset(bound);
        sqlite3_clear_bindings(bound);
    }
    if (PendingCount() == 0) {
        pendingSeconds_ = 0.0;
        retryIn_ = kRetrySeconds;
        lockReported_ = false;
    }
    pending_.insert_or_assign(std::string(key), make());
    return true;
}

bool SqlitePrefs::FlushPending(std::string* reason) {
    if (PendingCount() == 0) return true;
    int failed = SQLITE_OK;
    auto stepOnce = [&](sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) failed = rc;
        return rc == SQLITE_DONE;
    };
    bool ok = stepOnce(begin_.get());
    if (ok && pendingWipe_) ok = stepOnce(deleteAll_.get());
    for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) {
        const PendingValue& v = it->second;
        sqlite3_stmt* statement = v.kind == Kind::Missing ? deleteKey_.get() : upsert_.get();
        BindText(statement, 1, it->first);
        if (v.kind == Kind::Text) BindText(statement, 2, v.text);
        if (v.kind == Kind::Int) sqlite3_bind_int64(statement, 2, v.integer);
        if (v.kind == Kind::Float) sqlite3_bind_double(statement, 2, v.real);
        ok = stepOnce(statement);
    }
    if (ok) ok = stepOnce(commit_.get());
    if (!ok) {
        if (reason) *reason = ErrorText(db_.get(), failed);
        if (!sqlite3_get_autocommit(db_.get())) {
            sqlite3_step(rollback_.get());
            sqlite3_reset(rollback_.get());
        }
        return false;
    }
    pending_.clear();
    pendingWipe_ = false;
    if (!dirty_) unsavedSeconds_ = 0.0;
    dirty_ = true;
    return true;
}

bool SqlitePrefs::Flush(int waitMs) {
    sqlite3_busy_timeout(db_.get(), waitMs);
    std::string reason;
    const bool ok = FlushPending(&reason);
    sqlite3_busy_timeout(db_.get(), kFrameWaitMs);
    return ok;
}

void SqlitePrefs::Committed(std::string_view event, std::string_view key, Kind kind,
                            std::string_view value) {
    if (!dirty_) unsavedSeconds_ = 0.0;
    dirty_ = true;
    if (changeListener_) changeListener_(Change{event, key, kind, value});
}

void SqlitePrefs::SetString(std::string_view key, std::string_view value) {
    if (static_cast<int64_t>(key.size() + value.size()) > kMaxValueBytes) {
        Fail("setting " + Quoted(key), TooLarge());
        return;
    }
    BindText(upsert_.get(), 1, key);
    BindText(upsert_.get(), 2, value);
    if (WriteOrKeep("setting " + Quoted(key), upsert_.get(), key, [&] {
            return PendingValue{Kind::Text, std::string(value)};
        }))
        Committed("prefs.set", key, Kind::Text, value);
}

void SqlitePrefs::SetInt(std::string_view key, int64_t value) {
    BindText(upsert_.get(), 1, key);
    sqlite3_bind_int64(upsert_.get(), 2, value);
    if (WriteOrKeep("setting " + Quoted(key), upsert_.get(), key, [&] {
            return PendingValue{Kind::Int, {}, value};
        }))
        Committed("prefs.set", key, Kind::Int, std::to_string(value));
}

void SqlitePrefs::SetFloat(std::string_view key, double value) {
    if (std::isnan(value)) {
        Fail("setting " + Quoted(key), "NaN is not a storable number; the key keeps its value");
        return;
    }
    BindText(upsert_.get(), 1, key);
    sqlite3_bind_double(upsert_.get(), 2, value);
    if (WriteOrKeep("setting " + Quoted(key), upsert_.get(), key, [&] {
            return PendingValue{Kind::Float, {}, 0, value};
        }))
        Committed("prefs.set", key, Kind::Float, FloatToText(value));
}

void SqlitePrefs::DeleteKey(std::string_view key) {
    BindText(deleteKey_.get(), 1, key);
    if (WriteOrKeep("deleting " + Quoted(key), deleteKey_.get(), key,
                    [] { return PendingValue{}; }))
        Committed("prefs.delete", key, Kind::Missing, {});
}

void SqlitePrefs::DeleteAll() {
    bool kept = PendingCount() > 0;
    if (!kept) {
        const WriteResult result = Write("deleting all keys", deleteAll_.get());
        if (result == WriteResult::Failed) return;
        if (result == WriteResult::Locked) {
            kept = true;
            pendingSeconds_ = 0.0;
            retryIn_ = kRetrySeconds;
            lockReported_ = false;
        }
    }
    if (kept) {
        // Whatever waited before it is deleted with the rest.
        pending_.clear();
        pendingWipe_ = true;
    }
    Committed("prefs.delete_all", {}, Kind::Missing, {});
}

bool SqlitePrefs::Checkpoint(std::string* reason, bool* locked) {
    // TRUNCATE copies the whole log into the database file, syncs both and empties the log;
    // on an in-memory store it does nothing.
    const int rc =
        sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *locked = Locked(rc);
        *reason = ErrorText(db_.get(), rc);
        return false;
    }
    dirty_ = false;
    unsavedSeconds_ = 0.0;
    return true;
}

void SqlitePrefs::Save() {
    std::string reason;
    if (PendingCount() > 0 && !FlushPending(&reason)) return; // Tick tries again
    bool locked = false;
    // Another process reading or writing the file only delays the checkpoint: every commit is
    // already in the log, and Tick tries again an interval later.
    if (!Checkpoint(&reason, &locked) && !locked) Fail("saving", reason);
}

void SqlitePrefs::Tick(double realSeconds) {
    if (!(realSeconds > 0.0)) return;
    if (PendingCount() > 0) {
        pendingSeconds_ += realSeconds;
        retryIn_ -= realSeconds;
        if (retryIn_ <= 0.0) {
            retryIn_ = kRetrySeconds;
            const size_t count = PendingCount();
            std::string reason;
            if (!FlushPending(&reason) && !lockReported_ && pendingSeconds_ >= kLockReportSeconds) {
                lockReported_ = true;
                Fail("writing " + std::to_string(count) + " change(s)",
                     reason + "; another process holds the file; they are kept in memory and "
                              "tried again");
            }
        }
    }
    if (!dirty_) return;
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
