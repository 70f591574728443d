#include "server/core/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hs::server {

namespace {

bool tighten(const std::filesystem::path& path, mode_t mode, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = path.string() + ": " + std::strerror(errno);
        return false;
    }
    if ((info.st_mode & 0777) == mode || info.st_uid != ::geteuid()) return true;
    if (::chmod(path.c_str(), mode) != 0) {
        error = "cannot make " + path.string() + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool makePrivateDirectory(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create data directory " + dir.string() + ": " + ec.message();
        return false;
    }
    return tighten(dir, 0700, error);
}

bool makePrivateFile(const std::filesystem::path& file, std::string& error) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return tighten(file, 0600, error);
}

}  // namespace hs::server
