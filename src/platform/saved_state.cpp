/*
 * Holds a map of int and string values in memory and writes changed entries to a one-table SQLite
 * database in batches. open() plays back a leftover rollback journal, examines the file read-only,
 * builds a new store where no data exists, then connects for writing; the first of the last three
 * steps to return a Refusal ends the attempt and supplies the error text. Getters answer from the
 * map alone. Setters change the map and queue a pointer to the entry, and flush() writes the queue
 * in one transaction, emptying it only after the commit. Without a database connection, flush()
 * just empties the queue.
 */
#include "platform/saved_state.hpp"

#include "platform/log.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace hs {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, SavedState::Value, std::less<>>;

// "HSSV": lets us tell our file from any other SQLite database a player points us at.
constexpr int kApplicationId = 0x48535356;
// Bumped when the layout changes; a file from a newer game is refused rather than misread.
constexpr int kFormatVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

// The value column has no declared type, so SQLite stores what was bound unchanged: the text "12"
// stays text and loadRows() can check it against kind. WITHOUT ROWID keeps the rows in key order.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS saved_state("
    "key TEXT PRIMARY KEY NOT NULL, "
    "kind TEXT NOT NULL CHECK(kind IN ('int', 'string')), "
    "value NOT NULL) WITHOUT ROWID";
// Overwrites kind together with value, because a setter may turn a string key into an int or the
// reverse. flush() binds the three parameters by these numbers.
constexpr const char* kUpsert =
    "INSERT INTO saved_state(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";

constexpr std::string_view kRestore = "move it away or restore a backup, then start again";
constexpr std::string_view kForeign = "move it away or choose another file, then start again";
constexpr std::string_view kAccess = "check the disk and the file's permissions, then start again";

// sqlite3_close() refuses to close while statements are unfinalized, so a Stmt has to be destroyed
// before the Db it was prepared on.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStmt {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Stmt = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

// Returns null when the SQL does not compile; the reason stays in the connection, so read
// sqlite3_errmsg() before making another call on it.
Stmt prepare(sqlite3* db, const char* sql, unsigned flags = 0) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql, -1, flags, &stmt, nullptr);
    return Stmt(stmt);
}

// The view points into memory owned by the statement and dies at its next step, reset or finalize,
// so copy what must last. NULL gives an empty view. The length comes from SQLite rather than from
// a terminator, and is asked for after the text because fetching the text may convert the value.
std::string_view columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

const char* describeType(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "a whole number";
        case SQLITE_FLOAT:
            return "a fractional number";
        case SQLITE_TEXT:
            return "text";
        case SQLITE_BLOB:
            return "binary data";
        default:
            return "nothing";
    }
}

// Why open() refused a file, phrased to follow "saved progress file <path> ".
struct Refusal {
    std::string problem;
    // Not a copy: only text that lives as long as the program, such as a literal, may go here.
    std::string_view advice;
};

Refusal damaged(std::string_view detail) {
    return {fmt::format("is damaged ({})", detail), kRestore};
}

// Call it straight after the failing call, since any later call on the connection can replace the
// error. The mask reduces an extended code to its primary one: SQLITE_CORRUPT_INDEX, 779, becomes
// 11, SQLITE_CORRUPT.
Refusal unreadable(sqlite3* db) {
    const std::string message = sqlite3_errmsg(db);
    switch (sqlite3_errcode(db) & 0xff) {
        case SQLITE_NOTADB:
            return {fmt::format("is not a database ({})", message), kRestore};
        case SQLITE_CORRUPT:
            return damaged(message);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {fmt::format("is in use by another program ({})", message),
                    "close the other program, then start again"};
        default:
            return {fmt::format("cannot be read ({})", message), kAccess};
    }
}

// Read-only URI for looking at a file before trusting it. Without a -wal or -journal beside it
// the main file is the whole database, so it is read as immutable: SQLite then takes no locks
// and creates no -wal/-shm files next to somebody else's database.
std::string probeUri(const fs::path& file) {
    std::error_code ec;
    const std::string path = fs::absolute(file, ec).lexically_normal().string();
    std::string uri = "file://";
    // Everything outside the plain set is percent-encoded, or a '?' in a folder name would start
    // the URI's query: "/a b?.db" becomes "/a%20b%3F.db". The bytes are unsigned so that UTF-8
    // ones print as two hex digits.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
                           c == '~';
        if (plain)
            uri += static_cast<char>(c);
        else
            uri += fmt::format("%{:02X}", c);
    }
    uri += "?mode=ro";
    // A -wal can hold commits that are not in the main file yet, and an immutable open would
    // ignore them.
    const bool sidecars = fs::exists(path + "-wal", ec) || fs::exists(path + "-journal", ec);
    if (!sidecars) uri += "&immutable=1";
    return uri;
}

// One bad row refuses the whole file, so no saved value is dropped silently. A refusal can leave
// `values` partly filled; the caller must then discard it.
std::optional<Refusal> loadRows(sqlite3* db, Values& values) {
    Stmt rows = prepare(db, "SELECT key, kind, value FROM saved_state");
    if (!rows) return damaged(sqlite3_errmsg(db));
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        std::string key(columnText(rows.get(), 0));
        const std::string_view kind = columnText(rows.get(), 1);
        // Asked before the value is fetched, because fetching it as text may convert it and leave
        // its type undefined.
        const int type = sqlite3_column_type(rows.get(), 2);
        if (kind == "int") {
            if (type != SQLITE_INTEGER)
                return damaged(fmt::format("key \"{}\" should hold an int but holds {}", key,
                                           describeType(type)));
            // Read as 64 bits so the range can be tested before narrowing: 2147483648 is refused
            // here instead of wrapping to a negative int.
            const sqlite3_int64 value = sqlite3_column_int64(rows.get(), 2);
            if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
                return damaged(
                    fmt::format("key \"{}\" holds {}, too large for an int", key, value));
            // Rows arrive in key order, so the end is the right place for each insert. A wrong
            // hint would cost time, not correctness.
            values.emplace_hint(values.end(), std::move(key), static_cast<int>(value));
        } else if (kind == "string") {
            if (type != SQLITE_TEXT)
                return damaged(fmt::format("key \"{}\" should hold a string but holds {}", key,
                                           describeType(type)));
            values.emplace_hint(values.end(), std::move(key),
                                std::string(columnText(rows.get(), 2)));
        } else {
            return damaged(fmt::format("key \"{}\" has unknown kind \"{}\"", key, kind));
        }
    }
    // The loop also stops on errors such as a lock or a corrupt page; only SQLITE_DONE proves that
    // the last row was seen.
    if (rc != SQLITE_DONE) return unreadable(db);
    return std::nullopt;
}

// Looks at what is at `file` without changing it. On success `fresh` says whether a new store
// must be set up there, and `values` holds what an existing one contains.
std::optional<Refusal> inspect(const fs::path& file, bool& fresh, Values& values) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Tested before `ec`, because a missing file may set the error code too and yet is the normal
    // first start.
    if (status.type() == fs::file_type::not_found) {
        // The parent is empty for a bare file name, which means the current folder.
        // create_directories() also returns false when the folder already exists, so only a set
        // `ec` counts as failure.
        const fs::path parent = file.parent_path();
        if (!parent.empty() && !fs::create_directories(parent, ec) && ec)
            return Refusal{
                fmt::format("cannot be created (folder {}: {})", parent.string(), ec.message()),
                "check that the game may write there, then start again"};
        fresh = true;
        return std::nullopt;
    }
    if (ec) return Refusal{fmt::format("cannot be examined ({})", ec.message()), kAccess};
    if (fs::is_directory(status)) return Refusal{"is a directory", kForeign};
    if (!fs::is_regular_file(status)) return Refusal{"is not a regular file", kForeign};
    // access() rather than opening it: closing any descriptor of a file drops the POSIX locks
    // SQLite holds on it in this process.
    if (::access(file.c_str(), R_OK | W_OK) != 0)
        return Refusal{
            fmt::format("cannot be opened for reading and writing ({})", std::strerror(errno)),
            "give the game read and write access to it, then start again"};
    const auto size = fs::file_size(file, ec);
    if (ec) return Refusal{fmt::format("cannot be examined ({})", ec.message()), kAccess};
    // SQLite treats a zero-length file as an empty database, so there is nothing to lose and
    // createStore() may replace it.
    if (size == 0) {
        fresh = true;
        return std::nullopt;
    }

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(probeUri(file).c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // Takes ownership before the result is checked: a failed open usually still yields a handle
    // that must be closed and that carries the message. It is null only when SQLite had no memory
    // for one, hence the sqlite3_errstr() fallback below.
    Db probe(raw);
    if (rc != SQLITE_OK)
        return Refusal{
            fmt::format("cannot be opened ({})", raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)),
            kAccess};
    sqlite3_busy_timeout(probe.get(), kBusyTimeoutMs);

    // Reading the header is what makes SQLite notice a file that is not a database at all.
    Stmt header = prepare(probe.get(),
                          "SELECT (SELECT application_id FROM pragma_application_id), "
                          "(SELECT user_version FROM pragma_user_version), "
                          "(SELECT count(*) FROM sqlite_schema), "
                          "(SELECT count(*) FROM sqlite_schema "
                          " WHERE type = 'table' AND name = 'saved_state')");
    if (!header || sqlite3_step(header.get()) != SQLITE_ROW) return unreadable(probe.get());
    const int applicationId = sqlite3_column_int(header.get(), 0);
    const int version = sqlite3_column_int(header.get(), 1);
    const int objects = sqlite3_column_int(header.get(), 2);
    const bool hasTable = sqlite3_column_int(header.get(), 3) > 0;
    // The four numbers are copied out by now; finalizing ends the read this statement still holds
    // open.
    header.reset();

    if (applicationId != kApplicationId) {
        // An empty database holds nobody's data; anything else belongs to someone.
        if (applicationId == 0 && objects == 0) {
            fresh = true;
            return std::nullopt;
        }
        // An id of 0 is SQLite's default and says nothing about the owner, so only a nonzero one
        // is shown. It is a signed number, cast so that a negative id prints as plain hex.
        if (applicationId != 0)
            return Refusal{fmt::format("is a database of another program (application id {:#010x})",
                                       static_cast<std::uint32_t>(applicationId)),
                           kForeign};
        return Refusal{"is a database of another program (it holds no saved progress)", kForeign};
    }
    // Comes before the table and row checks, since a newer format may lay those out differently
    // and would then be reported as damage. Format 1 passes, 2 is refused.
    if (version > kFormatVersion)
        return Refusal{
            fmt::format("was written by a newer version of the game (format {})", version),
            "update the game, then start again"};
    if (!hasTable) return damaged("its saved_state table is missing");
    // SQLite's own check of pages and free list: a file damaged inside reads fine at first
    // and fails, or spreads the damage, on a later write.
    {
        // The argument stops the check at the first problem, so the first row is either "ok" or
        // that problem.
        Stmt check = prepare(probe.get(), "PRAGMA quick_check(1)");
        if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return unreadable(probe.get());
        const std::string_view verdict = columnText(check.get(), 0);
        if (verdict != "ok")
            return damaged(fmt::format("SQLite's check: {}", log::excerpt(verdict)));
    }
    fresh = false;
    return loadRows(probe.get(), values);
}

Refusal cannotWrite(sqlite3* db) {
    return {fmt::format("cannot be written ({})", sqlite3_errmsg(db)), kAccess};
}

// Appends to the full name as SQLite does, keeping the extension: "a.db" gives "a.db-wal".
std::string sidecar(const fs::path& file, const char* suffix) {
    return file.string() + suffix;
}

// A rollback journal left by a killed writer must be played back before the file can be read
// (a read-only look cannot do it). Any read on a writable connection makes SQLite do so.
void recoverHotJournal(const fs::path& file) {
    std::error_code ec;
    // Does nothing unless there is a non-empty journal with a regular file to apply it to. `ec` is
    // read before is_regular_file() overwrites it.
    if (fs::file_size(sidecar(file, "-journal"), ec) == 0 || ec || !fs::is_regular_file(file, ec))
        return;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        // The result is ignored: if playback fails, the inspect() that follows meets the file as
        // it is and reports it.
        sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    // Runs after a failed open too, since that can leave a handle; closing null does nothing.
    sqlite3_close(raw);
}

// Best effort: a failed open or fsync is not reported. It serves for folders as well as files.
void syncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new store is built complete under a temporary name and renamed into place, so a kill at
// any moment leaves either no store or a whole one, never a half-made file with a journal.
std::optional<Refusal> createStore(const fs::path& file) {
    // Sits in the same folder as the final file, because a rename is atomic only within one file
    // system.
    const fs::path temp = sidecar(file, ".new");
    std::error_code ec;
    // The empty suffix is the temporary file itself. Errors are ignored, but each removal
    // overwrites the shared `ec`, so build any message from it before calling this.
    auto removeTemp = [&] {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            fs::remove(sidecar(temp, suffix), ec);
    };
    removeTemp();  // left by a start that was killed while creating
    // Made here first: SQLite's own message for a file it cannot create does not say why.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL makes the open fail if the name is still taken, for instance by a leftover that could
    // not be removed, so a store is never built on old content.
    if (fd < 0)
        return Refusal{fmt::format("cannot be created ({})", std::strerror(errno)),
                       "check that the game may write to its folder, then start again"};
    ::close(fd);

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    // The journal mode is set before BEGIN because SQLite cannot switch to WAL inside a
    // transaction. The table, id and version commit together, and inspect() relies on all three to
    // recognise the file.
    const std::string create = fmt::format(
        "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; {}; PRAGMA application_id={}; "
        "PRAGMA user_version={}; COMMIT",
        kCreateTable, kApplicationId, kFormatVersion);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db.get(), create.c_str(), nullptr, nullptr, nullptr);
    std::optional<Refusal> refusal;
    // The message has to be taken while the connection is open. The close below uses release() so
    // that Db does not close the handle a second time.
    if (rc != SQLITE_OK) refusal = cannotWrite(db.get());
    // Closing checkpoints the log into the file and removes it.
    if (sqlite3_close(db.release()) != SQLITE_OK && !refusal)
        refusal = Refusal{"cannot be written (closing the new file failed)", kAccess};
    if (!refusal) {
        // The content must reach the disk before the rename does, or a power cut could leave the
        // final name on an incomplete file.
        syncPath(temp, O_RDONLY);
        // Whatever lies beside an empty or absent store belongs to no data of ours.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            fs::remove(sidecar(file, suffix), ec);
        // Follows the removal of the old side files because SQLite pairs them with a database by
        // name and could apply stale ones to the new file. An empty file already at this name is
        // replaced in one step.
        fs::rename(temp, file, ec);
        if (ec) refusal = Refusal{fmt::format("cannot be created ({})", ec.message()), kAccess};
    }
    if (refusal) {
        removeTemp();
        return refusal;
    }
    // The rename itself is recorded in the folder, so the folder is synced too.
    syncPath(file.parent_path().empty() ? fs::path(".") : file.parent_path(),
             O_RDONLY | O_DIRECTORY);
    return std::nullopt;
}

// Members are destroyed in reverse order, so the statements are finalized before the database
// closes. Keep `db` first.
struct Connection {
    Db db;
    Stmt begin, upsert, commit;
};

std::optional<Refusal> connect(const fs::path& file, Connection& out) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        // Adds the system's reason where there is one, since SQLite's own text often says only
        // that the file could not be opened.
        const int system = raw ? sqlite3_system_errno(raw) : 0;
        return Refusal{
            fmt::format("cannot be opened ({}{}{})", raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc),
                        system ? ": " : "", system ? std::strerror(system) : ""),
            kAccess};
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    // WAL: a killed game loses nothing committed. NORMAL: a power cut may cost the last frame's
    // changes but never corrupts the file, and commits need no fsync.
    {
        Stmt mode = prepare(db.get(), "PRAGMA journal_mode=WAL");
        if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW) return cannotWrite(db.get());
        const std::string_view journal = columnText(mode.get(), 0);
        if (journal != "wal")
            return Refusal{
                fmt::format("cannot keep a write-ahead log (journal mode stays {})", journal),
                "move it to a local disk, then start again"};
    }
    if (sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return cannotWrite(db.get());

    // IMMEDIATE takes the write lock at once, so a competing writer shows up at the start of a
    // flush and not halfway through its rows. The flag tells SQLite that these statements are kept
    // for long.
    out.begin = prepare(db.get(), "BEGIN IMMEDIATE", SQLITE_PREPARE_PERSISTENT);
    out.upsert = prepare(db.get(), kUpsert, SQLITE_PREPARE_PERSISTENT);
    out.commit = prepare(db.get(), "COMMIT", SQLITE_PREPARE_PERSISTENT);
    if (!out.begin || !out.upsert || !out.commit) return cannotWrite(db.get());
    out.db = std::move(db);
    return std::nullopt;
}

// Not owned: whoever installs a store keeps it alive, and its destructor takes it out of here.
std::atomic<SavedState*> installed{nullptr};

// Resets at once so the statement can run again. For statements without result rows only, as the
// reset would discard the current row.
int step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
}

}  // namespace

// On success `error` is empty. On failure the result is null and `error` reads like "saved
// progress file a.db is a directory; move it away or choose another file, then start again".
std::unique_ptr<SavedState> SavedState::open(const std::filesystem::path& file,
                                             std::string& error) {
    error.clear();
    bool fresh = false;
    Values values;
    Connection connection;
    recoverHotJournal(file);
    std::optional<Refusal> refusal = inspect(file, fresh, values);
    if (!refusal && fresh) refusal = createStore(file);
    if (!refusal) refusal = connect(file, connection);
    if (refusal) {
        error = fmt::format("saved progress file {} {}; {}", file.string(), refusal->problem,
                            refusal->advice);
        return nullptr;
    }

    std::unique_ptr<SavedState> store(new SavedState);
    store->file_ = file;
    store->values_ = std::move(values);
    // The raw handles pass to the store, whose destructor finalizes and closes them; `connection`
    // is left with nothing to free.
    store->begin_ = connection.begin.release();
    store->upsert_ = connection.upsert.release();
    store->commit_ = connection.commit.release();
    store->db_ = connection.db.release();
    log::info(fmt::format("saved progress {} {} ({} {})", fresh ? "started in" : "loaded from",
                          file.string(), store->values_.size(),
                          store->values_.size() == 1 ? "key" : "keys"));
    return store;
}

std::unique_ptr<SavedState> SavedState::inMemory() {
    return std::unique_ptr<SavedState>(new SavedState);
}

SavedState::~SavedState() {
    // The exchange clears `installed` only if it still points at this store, so destroying an old
    // store leaves a newer one in place. It needs a variable because it writes the actual pointer
    // there on a mismatch.
    SavedState* self = this;
    installed.compare_exchange_strong(self, nullptr);
    if (!db_) return;
    if (dirty() && !flush())
        log::error(fmt::format("saved progress: {} changes could not be written to {} and are lost",
                               pending_.size(), file_.string()));
    sqlite3_finalize(begin_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(commit_);
    sqlite3_close(db_);
}

// A missing key and a key of the wrong kind both give 0; the stored string is neither converted
// nor changed.
int SavedState::getInt(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (const int* value = std::get_if<int>(&it->second)) return *value;
    log::errorOnce("saved-kind:" + std::string(key),
                   fmt::format("saved key \"{}\" holds a string but was read as an int", key));
    return 0;
}

// The reference points into the map or at a static empty string. It shows later setString() calls
// on the same key and becomes invalid if setInt() replaces the string.
const std::string& SavedState::getString(std::string_view key) const {
    static const std::string empty;
    const auto it = values_.find(key);
    if (it == values_.end()) return empty;
    if (const std::string* value = std::get_if<std::string>(&it->second)) return *value;
    log::errorOnce("saved-kind:" + std::string(key),
                   fmt::format("saved key \"{}\" holds an int but was read as a string", key));
    return empty;
}

// Adds in 64 bits and clamps, so 2147483647 plus 1 stays 2147483647. A missing key counts as 0,
// and so does a string, which the sum then replaces.
void SavedState::addInt(std::string_view key, int amount) {
    const long long sum = static_cast<long long>(getInt(key)) + amount;
    setInt(key, static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max())));
}

void SavedState::setInt(std::string_view key, int value) {
    // Finds either the key or the place where it belongs, which then serves as the insertion hint,
    // so a new key costs one search.
    auto it = values_.lower_bound(key);
    if (it == values_.end() || it->first != key) {
        it = values_.emplace_hint(it, std::string(key), value);
    } else if (int* current = std::get_if<int>(&it->second)) {
        // An unchanged value is not queued, so setting it again every frame causes no database
        // write.
        if (*current == value) return;
        *current = value;
    } else {
        log::errorOnce("saved-kind-write:" + std::string(key),
                       fmt::format("saved key \"{}\" held a string and is now written as an int; "
                                   "the int replaces it",
                                   key));
        it->second = value;
    }
    markChanged(*it);
}

void SavedState::setString(std::string_view key, std::string_view value) {
    auto it = values_.lower_bound(key);
    if (it == values_.end() || it->first != key) {
        it = values_.emplace_hint(it, std::string(key), std::string(value));
    } else if (std::string* current = std::get_if<std::string>(&it->second)) {
        if (*current == value) return;
        current->assign(value);
    } else {
        log::errorOnce("saved-kind-write:" + std::string(key),
                       fmt::format("saved key \"{}\" held an int and is now written as a string; "
                                   "the string replaces it",
                                   key));
        // Replaces the value inside the same map node, so pointers to this entry already in the
        // queue stay valid.
        it->second = std::string(value);
    }
    markChanged(*it);
}

// Tells a stored 0 or empty string from a missing key, which the getters cannot.
bool SavedState::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

// Queues the entry's address and not its value, so flush() writes whatever it holds by then. This
// relies on map nodes staying put and on entries not being erased while queued.
void SavedState::markChanged(const Entry& entry) {
    // Catches only repeats in a row: A, A queues one pointer, but A, B, A queues three until they
    // are squeezed.
    if (!pending_.empty() && pending_.back() == &entry) return;
    // With 3 keys the limit below is 22 pointers; the 23rd triggers a squeeze that leaves at most
    // 3.
    pending_.push_back(&entry);
    // A long stretch without a flush that keeps rewriting a few keys must not grow this without
    // bound; squeezing only past twice the number of keys keeps that cheap per write.
    if (pending_.size() > 2 * values_.size() + 16) squeezePending();
}

void SavedState::squeezePending() {
    // Key order: duplicates end up adjacent, and rows are written in the table's own order.
    std::sort(pending_.begin(), pending_.end(),
              [](const Entry* a, const Entry* b) { return a->first < b->first; });
    // Compares pointers although the sort compares names; that works because each key has exactly
    // one map node.
    pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
}

// True means nothing is left to write. False leaves the queue whole for a later call. It may block
// for up to kBusyTimeoutMs while another connection holds the write lock.
bool SavedState::flush() {
    if (pending_.empty()) return true;
    // The map already holds the changes; the queue is emptied only so that it does not grow.
    if (!db_) {
        pending_.clear();
        return true;
    }
    squeezePending();

    int rc = step(begin_);
    if (rc == SQLITE_DONE) {
        for (const Entry* entry : pending_) {
            const std::string& key = entry->first;
            // SQLITE_STATIC makes SQLite read the map's own bytes without copying, so the entry
            // must not change before the step below.
            sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (const int* number = std::get_if<int>(&entry->second)) {
                sqlite3_bind_text(upsert_, 2, "int", 3, SQLITE_STATIC);
                sqlite3_bind_int(upsert_, 3, *number);
            } else {
                const std::string& text = std::get<std::string>(entry->second);
                sqlite3_bind_text(upsert_, 2, "string", 6, SQLITE_STATIC);
                sqlite3_bind_text(upsert_, 3, text.data(), static_cast<int>(text.size()),
                                  SQLITE_STATIC);
            }
            rc = sqlite3_step(upsert_);
            // Leaves without a reset so that the error branch can copy the message first. After a
            // success the reset is required, since a statement that has not been reset accepts no
            // new bindings.
            if (rc != SQLITE_DONE) break;
            sqlite3_reset(upsert_);
        }
        if (rc == SQLITE_DONE) rc = step(commit_);
    }
    if (rc != SQLITE_DONE) {
        // Copied before the reset and rollback, which can overwrite the connection's message.
        const std::string reason = sqlite3_errmsg(db_);
        sqlite3_reset(upsert_);
        // Autocommit is off only while a transaction is open. It is on if BEGIN failed or SQLite
        // rolled back by itself; otherwise the open transaction must end here, or the next BEGIN
        // would fail.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        reportFlushFailure(reason);
        return false;
    }

    pending_.clear();
    // A remembered reason means an earlier flush failed, so recovery is logged once and the same
    // failure can be reported again later.
    if (!flushFailure_.empty()) {
        log::info(fmt::format("saved progress is written to {} again", file_.string()));
        flushFailure_.clear();
    }
    return true;
}

// Logs only when the reason differs from the last one, so retries do not flood the log: reasons A,
// A, B, A give three messages.
void SavedState::reportFlushFailure(std::string_view reason) {
    if (reason == flushFailure_) return;
    flushFailure_ = reason;
    log::error(
        fmt::format("saved progress could not be written to {} ({}); {} changes are kept "
                    "and retried",
                    file_.string(), reason, pending_.size()));
}

// All callers without an installed store share one fallback, so what one saves another can read
// until exit. The acquire load pairs with the release in setCurrent(), making a store's contents
// visible to the thread that picks it up; it does not guard later access to the map.
SavedState& SavedState::current() {
    if (SavedState* store = installed.load(std::memory_order_acquire)) return *store;
    log::errorOnce("saved-state:none",
                   "no saved-state store was installed; progress is kept in memory only and will "
                   "be lost at exit");
    static const std::unique_ptr<SavedState> fallback = inMemory();
    return *fallback;
}

// Does not take ownership; null uninstalls the store and brings back the in-memory fallback.
void SavedState::setCurrent(SavedState* store) {
    installed.store(store, std::memory_order_release);
}

}  // namespace hs
