#pragma once
// One server per data directory on SQLite storage: two would each cache and serve their own
// view of the same file. The lock is a POSIX record lock on a file of its own in the
// directory (SQLite never opens it), so it goes with its process however that ends, and a
// second server can ask the kernel who holds it.
#include <filesystem>
#include <memory>
#include <string>

namespace hs::server {

class DataDirLock {
public:
    // The lock, held until destroyed; nullptr with `error` saying which directory and, when it
    // is held, by which process.
    static std::unique_ptr<DataDirLock> take(const std::filesystem::path& dir, std::string& error);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_;
};

// "" when the directory and its database file (if there is one) can be written; otherwise
// which of them cannot. A file without write bits counts as read-only even for root, as its
// owner meant it to be.
std::string unwritable(const std::filesystem::path& dir, const std::filesystem::path& file);

}  // namespace hs::server
