// The SQLite preference store's reads and writes: typed reads with conversion, every write its own
// transaction, changes kept in memory while another process holds the lock, and saving.
#include "engine/prefs/SqlitePrefs.h"
#include "engine/prefs/SqlitePrefsInternal.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>

namespace gloam {

using sqlite_prefs::ColumnText;
using sqlite_prefs::ErrorText;
using sqlite_prefs::Quoted;

namespace {

// Resets a statement and drops its bindings when the scope ends, so that a reused statement
// never holds a read open or points at a caller's buffer.
class ResetOnExit {
public:
    // The guard must be declared before the text it protects is bound or read, and it takes no
    // ownership: the statement stays with the store and is stepped again by later calls.
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit() {
        // The result of sqlite3_reset is ignored because it only repeats the error of the last
        // step, which the caller has already seen. Reset alone keeps the bindings, so they are
        // cleared separately.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
};

// The text is bound without a copy: the statement is reset before the caller's buffer goes away.
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // The length is passed explicitly, so the text needs no terminating zero. SQLITE_STATIC leaves
    // SQLite holding the caller's pointer, which must stay valid until the binding is replaced or
    // cleared.
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
}

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    // A text of blanks alone becomes an empty view, which both number readers turn into 0.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

int64_t TruncateToInt(double value) {
    // 2^63 is exact as a double while the largest int64 is not, so the upper test uses >= and the
    // lower one <. The value -2^63 itself passes both tests and converts exactly. Without these
    // tests the cast would be undefined for values out of range.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<int64_t>::max();
    if (value < -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

std::optional<double> ParseFloat(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12px" stops at 'p' and gives nothing. A number outside the
    // range of a double, such as "1e999", gives nothing as well.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Tries an exact integer first, so that large whole numbers are not rounded by a double. For
// example " 12.9 " is trimmed, the integer parse stops at the point, and the double 12.9 truncates
// to 12. "9223372036854775808" overflows the integer parse, reads as 2^63 and is clamped to the
// largest int64.
int64_t TextToInt(std::string_view text) {
    text = TrimBlanks(text);
    // std::from_chars does not accept a leading plus sign, so it is removed here.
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
    // The shortest form of a double takes at most 24 characters, so the buffer has room to spare.
    // A whole value has no decimal point: 2.0 becomes "2".
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// A value seen where it is stored: the text points into a change kept in memory or into the
// looked-up row, so it is converted before either changes.
struct ValueView {
    Prefs::Kind kind = Prefs::Kind::Missing;
    std::string_view text;
    int64_t integer = 0;
    double real = 0.0;
};

// One value as the kind a caller reads it as: a missing key reads as empty text or 0.
template <class T> T Convert(const ValueView& value) {
    using Kind = Prefs::Kind;
    // The branches on T are resolved at compile time, because a string and a number cannot be
    // returned from the same instantiation.
    if (value.kind == Kind::Text) {
        if constexpr (std::is_same_v<T, std::string>)
            return std::string(value.text);
        else if constexpr (std::is_same_v<T, int64_t>)
            return TextToInt(value.text);
        else
            return TextToFloat(value.text);
    }
    // An integer read as a double is rounded once it passes 2^53: 9007199254740993 reads as
    // 9007199254740992.
    if (value.kind == Kind::Int) {
        if constexpr (std::is_same_v<T, std::string>)
            return std::to_string(value.integer);
        else
            return static_cast<T>(value.integer);
    }
    if (value.kind == Kind::Float) {
        if constexpr (std::is_same_v<T, std::string>)
            return FloatToText(value.real);
        else if constexpr (std::is_same_v<T, int64_t>)
            return TruncateToInt(value.real);
        else
            return value.real;
    }
    return T{};
}

// The shift turns bytes into the unit of the message: 16 << 20 bytes gives 16.
std::string TooLarge() {
    return "the key and value are larger than the " +
           std::to_string(SqlitePrefs::kMaxValueBytes >> 20) +
           " MB a preference may hold; the key keeps its value";
}

bool Locked(int rc) {
    // SQLite's extended codes carry the primary code in their low eight bits.
    // SQLITE_BUSY_SNAPSHOT, for example, is 517, and 517 & 0xff is 5, which is SQLITE_BUSY.
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

void SqlitePrefs::ConnectionCloser::operator()(sqlite3* db) const {
    // Unlike sqlite3_close, the v2 call does not refuse when a statement is still open; it puts
    // off the real close until the last one is finalized.
    sqlite3_close_v2(db);
}

void SqlitePrefs::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

// Takes ownership of the open connection. The statements are still empty at this point, so Prepare
// must succeed before a value is read or written.
SqlitePrefs::SqlitePrefs(Connection db, std::string path)
    : path_(std::move(path)), db_(std::move(db)) {}

// Compiles each statement once for the life of the store. The prefs table must exist by now, since
// SQLite resolves table and column names while preparing. The first failure ends the loop and
// leaves the later statements null, so a store whose Prepare returned false cannot be used.
bool SqlitePrefs::Prepare(std::string* error) {
    struct Entry {
        Statement* statement;
        const char* sql;
    };
    // BEGIN IMMEDIATE asks for the write lock at once, so a lock held elsewhere normally shows at
    // the first step, before anything is changed. Parameter 1 is the key wherever a statement
    // takes one, and the upsert has the value as parameter 2; the binding code relies on these
    // positions.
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
        // The handle is stored before the result is checked; on an error it is null, which the
        // owner accepts.
        entry.statement->reset(raw);
        if (rc != SQLITE_OK) {
            *error = ErrorText(db_.get(), rc);
            return false;
        }
    }
    return true;
}

SqlitePrefs::~SqlitePrefs() {
    // No later frame can try again, so the last attempt gets the longer wait.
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
    // A successful FlushPending sets dirty_, so changes written just above are checkpointed here
    // too. A lock is reported here, unlike in Save, because no Tick will follow.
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

// Builds one line from an action and a reason, such as the store's path, then "saving failed (",
// the reason and a closing bracket. It is const so that the read methods can report too.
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

// On a row the statement is left standing there, so that Read can fetch the value without a second
// lookup. The caller must already hold a ResetOnExit on select_, since the key is bound without a
// copy. Kept changes are not considered here; callers ask PendingFor first.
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
    // The type is read before any column value is fetched, because a fetch may convert the value
    // and leave the type undefined.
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
    // One shared deletion stands for each key removed by a waiting delete-all. Its kind is Missing
    // by default, so callers treat it like a single deleted key.
    static const PendingValue kDeleted;
    if (PendingCount() == 0) return nullptr;
    // The key's own entry is looked up before the wipe flag, since entries present alongside a
    // wipe were made after it. After DeleteAll and then SetInt on "a", both waiting, "a" has its
    // new value and "b" is deleted. The result points into the map and holds only until the map
    // changes.
    if (auto it = pending_.find(key); it != pending_.end()) return &it->second;
    return pendingWipe_ ? &kDeleted : nullptr;
}

// typeof() and the blob handle read only the row's header, never a text's bytes: a huge
// value is measured without being loaded.
std::size_t SqlitePrefs::TextSize(std::string_view key) const {
    // A kept change is already in memory, so converting it costs no read of the file.
    if (PendingFor(key) != nullptr) return GetString(key).size();
    sqlite_int64 row = 0;
    {
        sqlite3_stmt* statement = size_.get();
        ResetOnExit reset(statement);
        BindText(statement, 1, key);
        // A missing key has size 0, and so does a lookup that fails.
        if (sqlite3_step(statement) != SQLITE_ROW) return 0;
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        // A number has no stored text, so its size is that of the text GetString makes of it: the
        // integer 1234 has size 4.
        if (type == nullptr || std::string_view(type) != "text") return GetString(key).size();
        row = sqlite3_column_int64(statement, 0);
    }
    sqlite3_blob* blob = nullptr;
    // The lookup above has been reset by the end of its block; only the row number is carried
    // over. The handle is opened for reading only (flag 0). If it cannot be opened, the value is
    // loaded and measured instead.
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
    // A kept deletion returns Missing here without asking the file, where the old value may still
    // be stored.
    if (const PendingValue* p = PendingFor(key)) return p->kind;
    ResetOnExit reset(select_.get());
    return Find(key);
}

// The kept change wins over the file. Otherwise the row's value is viewed in place and converted
// in the return statement, before the guard resets the statement and makes the view's pointer
// invalid.
template <class T> T SqlitePrefs::Read(std::string_view key) const {
    if (const PendingValue* p = PendingFor(key))
        return Convert<T>(ValueView{p->kind, p->text, p->integer, p->real});
    sqlite3_stmt* statement = select_.get();
    ResetOnExit reset(statement);
    ValueView value;
    value.kind = Find(key);
    if (value.kind == Kind::Text) {
        // The text is fetched before its length, so that the byte count belongs to the UTF-8 form
        // just returned. Using the count keeps zero bytes inside the text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const int bytes = sqlite3_column_bytes(statement, 0);
        if (text) value.text = std::string_view(text, static_cast<size_t>(bytes));
    } else if (value.kind == Kind::Int) {
        value.integer = sqlite3_column_int64(statement, 0);
    } else if (value.kind == Kind::Float) {
        value.real = sqlite3_column_double(statement, 0);
    }
    return Convert<T>(value);
}

std::string SqlitePrefs::GetString(std::string_view key) const {
    return Read<std::string>(key);
}

int64_t SqlitePrefs::GetInt(std::string_view key) const {
    return Read<int64_t>(key);
}

double SqlitePrefs::GetFloat(std::string_view key) const {
    return Read<double>(key);
}

std::vector<std::string> SqlitePrefs::Keys() const {
    ResetOnExit reset(keys_.get());
    std::vector<std::string> keys;
    // A waiting delete-all hides the file's rows, so only the kept changes are listed.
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
    // File keys below the kept key are copied first, then an equal one is skipped so that it is
    // not listed twice. With "a", "b", "d" in the file and a kept deletion of "b" and value for
    // "c", the result is "a", "c", "d".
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
    // The step's code is remembered in failed, and the immediate reset lets the statement be run
    // again. Bindings stay until the guard at the top of Write clears them.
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
    // The reason is taken before the rollback, because later calls on the connection replace the
    // error SQLite remembers.
    const std::string reason = failed == SQLITE_TOOBIG ? TooLarge() : ErrorText(db_.get(), failed);
    // Some errors (a full disk, an I/O error) have already rolled the transaction back.
    if (!sqlite3_get_autocommit(db_.get())) {
        // A failing rollback would overwrite the code that the lock test below needs, so the
        // original is put back.
        const int keep = failed;
        stepOnce(rollback_.get());
        failed = keep;
    }
    // A lock met after BEGIN counts the same as one met at it: the transaction is undone, and
    // WriteOrKeep can keep the change.
    if (Locked(failed)) return WriteResult::Locked;
    Fail(what, reason);
    return WriteResult::Failed;
}

// The statement must come fully bound. A true result means the change was taken, either committed
// or kept, so the setters notify in both cases. `make` runs only when the change is kept, which
// spares a copy of the text on the usual path.
bool SqlitePrefs::WriteOrKeep(std::string_view what, sqlite3_stmt* bound, std::string_view key,
                              const std::function<PendingValue()>& make) {
    if (PendingCount() == 0) {
        const WriteResult result = Write(what, bound);
        if (result == WriteResult::Done) return true;
        if (result == WriteResult::Failed) return false;
    } else {
        // Earlier changes wait for the lock: this one waits behind them, unwritten.
        sqlite3_reset(bound);
        // The statement is not run on this path, so no guard clears it; left alone it would keep
        // pointing at the caller's text.
        sqlite3_clear_bindings(bound);
    }
    // Only the first kept change starts the clocks. Later ones join the same wait and do not put
    // off the next try or the report.
    if (PendingCount() == 0) {
        pendingSeconds_ = 0.0;
        retryIn_ = kRetrySeconds;
        lockReported_ = false;
    }
    // Setting one key three times during a lock leaves one entry with the last value, so one row
    // is written later.
    pending_.insert_or_assign(std::string(key), make());
    return true;
}

// Writes the kept changes in a single transaction, so either they all reach the file or the map
// and the wipe flag stay as they were for another try. `reason` is set only on failure, and this
// method reports nothing itself.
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
    // The wipe runs before the entries, which were made after it; the other order would delete
    // them.
    if (ok && pendingWipe_) ok = stepOnce(deleteAll_.get());
    for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) {
        const PendingValue& v = it->second;
        sqlite3_stmt* statement = v.kind == Kind::Missing ? deleteKey_.get() : upsert_.get();
        // The bound text lives in the map entry, which is untouched until stepOnce has run the
        // statement and cleared its bindings.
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
    // The save countdown starts afresh only if nothing was unsaved before, so the test must come
    // before dirty_ is set.
    if (!dirty_) unsavedSeconds_ = 0.0;
    dirty_ = true;
    return true;
}

// The wait applies to this call alone; afterwards the short wait for frames is restored, whether
// or not the write succeeded. The failure reason is dropped, so the caller learns only the result.
bool SqlitePrefs::Flush(int waitMs) {
    sqlite3_busy_timeout(db_.get(), waitMs);
    std::string reason;
    const bool ok = FlushPending(&reason);
    sqlite3_busy_timeout(db_.get(), kFrameWaitMs);
    return ok;
}

void SqlitePrefs::Committed(std::string_view event, std::string_view key, Kind kind,
                            std::string_view value) {
    // Later writes do not restart the countdown. With writes at 0 and 1.5 seconds the save falls
    // due at about 2 seconds, not 3.5. Kept changes pass through here as well.
    if (!dirty_) unsavedSeconds_ = 0.0;
    dirty_ = true;
    // The listener gets views into the caller's arguments or into temporaries, so it must copy
    // whatever it wants to keep after returning.
    if (changeListener_) changeListener_(Change{event, key, kind, value});
}

void SqlitePrefs::SetString(std::string_view key, std::string_view value) {
    // Key and value count together, and the limit itself is allowed: a 10-byte key leaves 16777206
    // bytes for the value. The test precedes binding, so a refusal leaves nothing bound.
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

// Deleting a key that is not there still succeeds in SQLite, so the listener is told then too. The
// default PendingValue, of kind Missing, marks the deletion.
void SqlitePrefs::DeleteKey(std::string_view key) {
    BindText(deleteKey_.get(), 1, key);
    if (WriteOrKeep("deleting " + Quoted(key), deleteKey_.get(), key,
                    [] { return PendingValue{}; }))
        Committed("prefs.delete", key, Kind::Missing, {});
}

void SqlitePrefs::DeleteAll() {
    // When changes already wait, the file is not tried; the wipe joins them and their clocks run
    // on.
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
        // The flag alone makes PendingCount 1, so reads and retries notice the wipe even with an
        // empty map.
        pendingWipe_ = true;
    }
    Committed("prefs.delete_all", {}, Kind::Missing, {});
}

bool SqlitePrefs::Checkpoint(std::string* reason, bool* locked) {
    // TRUNCATE copies the whole log into the database file, syncs both and empties the log;
    // on an in-memory store it does nothing.
    const int rc =
        sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // On failure dirty_ stays set, so a later save tries again. `locked` is written only here, so
    // callers start it at false.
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
    // Kept changes must be committed first, as a checkpoint moves only what is in the log.
    if (PendingCount() > 0 && !FlushPending(&reason)) return; // Tick tries again
    bool locked = false;
    // Another process reading or writing the file only delays the checkpoint: every commit is
    // already in the log, and Tick tries again an interval later.
    if (!Checkpoint(&reason, &locked) && !locked) Fail("saving", reason);
}

void SqlitePrefs::Tick(double realSeconds) {
    // Written as a negated comparison so that NaN is refused as well as zero and negative times;
    // one NaN would spoil the running sums for good.
    if (!(realSeconds > 0.0)) return;
    if (PendingCount() > 0) {
        pendingSeconds_ += realSeconds;
        retryIn_ -= realSeconds;
        // With frames of 0.04 seconds the 0.1 second countdown goes to 0.06, 0.02 and then below
        // zero, so the third frame tries again.
        if (retryIn_ <= 0.0) {
            retryIn_ = kRetrySeconds;
            const size_t count = PendingCount();
            std::string reason;
            // The flush runs first, and its failure is reported only after the long wait and once
            // per wait; WriteOrKeep and DeleteAll clear the flag when a new wait begins.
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

} // namespace gloam
