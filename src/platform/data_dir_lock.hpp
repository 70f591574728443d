#pragma once
// One running game per data directory: two copies would each keep their own progress in
// memory and the last to write would silently undo the other's. The lock is an flock() on a
// file in the directory, so it goes with its process however that ends.
#include <filesystem>
#include <memory>
#include <string>

namespace hs {

class DataDirLock {
public:
    enum class Outcome { Held, InUse, Failed };

    // Held: the lock is returned and kept until it is destroyed. InUse: another process holds
    // it; `holder` is its process id (0 when it cannot be told). Failed: `error` says why the
    // directory or its lock file cannot be made or opened.
    static std::unique_ptr<DataDirLock> acquire(const std::filesystem::path& dir, Outcome& outcome,
                                                long& holder, std::string& error);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace hs
