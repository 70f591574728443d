#pragma once
// One SQLite connection with prepared statements only: every statement is prepared once and
// reused, and values are bound, never spliced into SQL text.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hs::server {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The disk (or the file system's quota) has no room for a write.
class StorageFull : public StorageError {
public:
    using StorageError::StorageError;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds in order from parameter 1; resets the statement first.
    template <typename... Values>
    Statement& bind(const Values&... values) {
        reset();
        int index = 1;
        (bindOne(index++, values), ...);
        return *this;
    }
    // Steps once: true while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    friend class Database;
    void reset();
    void bindOne(int index, std::int64_t value);
    void bindOne(int index, int value) { bindOne(index, static_cast<std::int64_t>(value)); }
    void bindOne(int index, std::string_view value);
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const char* value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, std::nullptr_t);

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    // Opens (creating) the file in WAL mode; throws StorageError naming the file.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The statement for this SQL text, prepared on first use.
    Statement& prepare(std::string_view sql);

    // BEGIN IMMEDIATE ... COMMIT; rolled back when the body throws.
    template <typename Body>
    auto transaction(Body&& body) {
        prepare("BEGIN IMMEDIATE").run();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                commit();
            } else {
                auto result = body();
                commit();
                return result;
            }
        } catch (...) {
            resetAll();
            rollback();
            throw;
        }
    }

    // Resets every statement, so none holds a read snapshot or blocks a commit. The storage
    // calls it after every job.
    void resetAll();

    std::int64_t changes() const;
    bool inTransaction() const;

    const std::string& path() const { return path_; }

private:
    void commit();
    // Undoes the open transaction, if SQLite has not already (it does on a full disk); the
    // error that ended it is the one reported.
    void rollback() noexcept;

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
};

}  // namespace hs::server
