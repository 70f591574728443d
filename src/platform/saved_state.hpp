#pragma once
// The saved-state store: every option, balance and statistic that outlives a screen.
// Reads come from memory; writes apply in memory at once and are written to SQLite (WAL)
// in one transaction by flush(), which the engine calls at the end of every frame that
// changed something, and on pause and quit.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hs {

class SavedState {
public:
    using Value = std::variant<int, std::string>;

    // Opens (or creates) the store file. On failure returns nullptr and sets `error` to a
    // message naming the file, the problem and what the player can do; the file is left
    // exactly as it was.
    static std::unique_ptr<SavedState> open(const std::filesystem::path& file, std::string& error);
    // A store that lives only in memory (tests, tools).
    static std::unique_ptr<SavedState> inMemory();

    ~SavedState();
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    int getInt(std::string_view key) const;                    // absent: 0
    const std::string& getString(std::string_view key) const;  // absent: ""
    void setInt(std::string_view key, int value);
    // Adds to an int key, stopping at the int's limits instead of wrapping (balances).
    void addInt(std::string_view key, int amount);
    void setString(std::string_view key, std::string_view value);
    bool hasKey(std::string_view key) const;

    bool dirty() const { return !pending_.empty(); }
    // Writes every key changed since the last flush in one transaction. Returns false (and
    // logs) when the write failed; the changes stay pending and are retried next flush.
    bool flush();

    // Why the last flush failed; empty while writes succeed.
    const std::string& writeFailure() const { return flushFailure_; }

    const std::map<std::string, Value, std::less<>>& entries() const { return values_; }
    const std::filesystem::path& file() const { return file_; }

    // The store game code reads and writes; installed by the engine for its run.
    static SavedState& current();
    static void setCurrent(SavedState* store);

private:
    using Entry = std::map<std::string, Value, std::less<>>::value_type;

    SavedState() = default;
    void markChanged(const Entry& entry);
    void squeezePending();
    void reportFlushFailure(std::string_view reason);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    std::map<std::string, Value, std::less<>> values_;
    // Entries changed since the last flush. Keys are never deleted, so map nodes stay put and
    // pointers to them stay valid; repeats are squeezed out before writing.
    std::vector<const Entry*> pending_;
    // The last reason a flush failed, so a full disk is reported once rather than every frame.
    std::string flushFailure_;
};

}  // namespace hs
