#include "platform/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace hs {

std::unique_ptr<DataDirLock> DataDirLock::acquire(const std::filesystem::path& dir,
                                                  Outcome& outcome, long& holder,
                                                  std::string& error) {
    outcome = Outcome::Failed;
    holder = 0;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = ec.message();
        return nullptr;
    }
    const std::filesystem::path file = dir / "lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const int openError = errno;
    // A lock file we may only read still tells whether another copy holds the folder.
    const bool readOnly = fd < 0;
    if (readOnly) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(openError);
        return nullptr;
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int lockError = errno;
    if (!locked && lockError == EWOULDBLOCK) {
        outcome = Outcome::InUse;
        char text[32] = {};
        if (::pread(fd, text, sizeof text - 1, 0) > 0) holder = std::strtol(text, nullptr, 10);
    } else if (!locked || readOnly) {
        error = std::strerror(readOnly ? openError : lockError);
    }
    if (!locked || readOnly) {
        ::close(fd);
        return nullptr;
    }
    // The holder's process id, for the message a second copy prints.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool noted = ::ftruncate(fd, 0) == 0 &&
                       ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    (void)noted;  // without it the lock still holds; only the other copy's message lacks the id
    outcome = Outcome::Held;
    return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

DataDirLock::~DataDirLock() {
    ::close(fd_);
}

}  // namespace hs
