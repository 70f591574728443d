#include "server/storage/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hs::server {

namespace {

flock wholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Whether `path` can be written by this process, or exists without any write bit.
bool canWrite(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;  // absent: made later, checked then
    return ::access(path.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

}  // namespace

std::unique_ptr<DataDirLock> DataDirLock::take(const std::filesystem::path& dir,
                                               std::string& error) {
    const std::filesystem::path file = dir / "server.lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &lock) == 0) return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
    const int why = errno;
    flock holder = wholeFile(F_WRLCK);
    const bool told = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
    ::close(fd);
    if (why != EACCES && why != EAGAIN) {
        error = "cannot lock " + file.string() + ": " + std::strerror(why);
        return nullptr;
    }
    error = "the data directory " + dir.string() + " is in use by another server (" +
            (told ? "process " + std::to_string(holder.l_pid) : std::string("process unknown")) +
            "); stop it, or give this one its own --data-dir";
    return nullptr;
}

DataDirLock::~DataDirLock() {
    ::close(fd_);
}

std::string unwritable(const std::filesystem::path& dir, const std::filesystem::path& file) {
    if (!canWrite(dir)) return "the data directory " + dir.string() + " is read-only";
    if (!canWrite(file)) return "the database " + file.string() + " is read-only";
    return "";
}

}  // namespace hs::server
