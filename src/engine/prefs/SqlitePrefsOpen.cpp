// Opening the SQLite preference store: creating the file, checking that its schema is exactly
// ours before anything runs on it, and the read-only fallbacks when it cannot be written.
#include "engine/prefs/SqlitePrefs.h"
#include "engine/prefs/SqlitePrefsInternal.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace gloam {

namespace fs = std::filesystem;
using sqlite_prefs::ColumnText;
using sqlite_prefs::ErrorText;
using sqlite_prefs::Quoted;

namespace {

// PRAGMA application_id of our files ("GlmP"), so another program's SQLite file is recognised.
constexpr int64_t kApplicationId = 0x476C6D50;

constexpr const char* kCreateSchema =
    "CREATE TABLE prefs ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  value NOT NULL CHECK (typeof(value) IN ('text', 'integer', 'real')));";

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

} // namespace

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
