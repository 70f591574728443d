#include "server/storage/database.hpp"

#include "server/core/private_files.hpp"
#include "server/storage/disk_full.hpp"

namespace hs::server {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw StorageError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr) != SQLITE_OK)
        fail(db, "cannot prepare '" + std::string(sql) + "'");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::reset() {
    // A reset alone keeps old values; clearing them makes a parameter left unbound NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    if ((rc & 0xff) == SQLITE_FULL) {
        diskFullFlag() = true;
        throw StorageFull("the disk is full (" + std::string(sqlite3_db_filename(db_, "main")) +
                          "): " + message);
    }
    throw StorageError("statement failed: " + message);
}

void Statement::run() {
    while (step()) {
    }
    sqlite3_reset(stmt_);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // NULL reads as an empty string; isNull() tells the two apart.
    return data ? std::string(data, sqlite3_column_bytes(stmt_, column)) : std::string();
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Statement::bindOne(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

void Statement::bindOne(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go before step().
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void Statement::bindOne(int index, std::nullptr_t) {
    sqlite3_bind_null(stmt_, index);
}

Database::Database(const std::string& path) : path_(path) {
    std::string error;
    if (path != ":memory:" && !makePrivateFile(path, error)) throw StorageError(error);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    // SQLite falls back to reading a file it may not write; every write would then fail.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot use database " + path + ": it is read-only");
    }
    try {
        // WAL with NORMAL sync: a commit survives a killed process (not a power cut) and
        // readers never wait for the writer.
        Statement(db_, "PRAGMA journal_mode=WAL").run();
        Statement(db_, "PRAGMA synchronous=NORMAL").run();
        Statement(db_, "PRAGMA foreign_keys=ON").run();
    } catch (const StorageError& e) {
        const int code = sqlite3_errcode(db_) & 0xff;
        sqlite3_close(db_);
        db_ = nullptr;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            throw StorageError("the database " + path +
                               " is damaged or not a database; restore a backup into the data "
                               "directory or move the file away (" +
                               e.what() + ")");
        throw StorageError("cannot use database " + path + ": " + e.what());
    }
}

Database::~Database() {
    // Statements go first: sqlite3_close refuses while any is unfinalized.
    statements_.clear();
    sqlite3_close(db_);
}

// The same text yields the same Statement, so binding it again ends a read still under way on it.
Statement& Database::prepare(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
    return *it->second;
}

void Database::resetAll() {
    for (auto& [sql, statement] : statements_) sqlite3_reset(statement->stmt_);
}

void Database::rollback() noexcept {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::commit() {
    resetAll();
    prepare("COMMIT").run();
    diskFullFlag() = false;
}

bool Database::inTransaction() const {
    return !sqlite3_get_autocommit(db_);
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(db_);
}

}  // namespace hs::server
