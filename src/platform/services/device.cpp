/*
 * Carries out device actions on a Linux desktop: connection test, quitting, opening addresses,
 * sharing, toasts and a lasting device id. Actions are logged first, and in headless mode
 * openUrl() and share() stop after that. The settings given at construction steer the methods, and
 * uniqueId_ caches the id after its first use.
 */
#include "platform/services/device.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <thread>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/services/toast.hpp"

extern char** environ;

namespace hs {

bool isWebAddress(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        std::string_view s(scheme);
        if (url.size() > s.size() && url.compare(0, s.size(), s) == 0) {
            // Control characters and spaces never belong in an address we hand to a program.
            for (unsigned char c : url)
                if (c <= 0x20 || c == 0x7f) return false;
            return true;
        }
    }
    return false;
}

bool canConnect(const std::string& hostAndPort, double timeoutSeconds) {
    // The last colon separates the port, so a host that itself contains colons stays whole.
    std::size_t colon = hostAndPort.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = hostAndPort.substr(0, colon), port = hostAndPort.substr(colon + 1);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool reached = false;
    for (addrinfo* a = found; a && !reached; a = a->ai_next) {
        // Non-blocking, so that connect() returns at once and poll() can bound the wait.
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reached = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // Writable means the attempt is over, not that it succeeded; SO_ERROR tells which. The
            // timeout applies per address: with 2 seconds and three silent addresses the loop can
            // take 6, and the name lookup comes on top.
            reached = ::poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) == 1 &&
                      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return reached;
}

DesktopDevice::DesktopDevice(Settings settings) : settings_(std::move(settings)) {}

bool DesktopDevice::networkReachable() {
    // With no address configured there is nothing to test, and the network counts as reachable.
    if (settings_.reachabilityAddress.empty()) return true;
    return canConnect(settings_.reachabilityAddress, settings_.reachabilityTimeoutSeconds);
}

void DesktopDevice::quit() {
    log::info("Device: quit");
    if (Engine::exists()) Application::quit();
}

void DesktopDevice::openUrl(const std::string& url) {
    if (!isWebAddress(url)) {
        log::error("Device: refused to open an address that is not http or https: " + url);
        return;
    }
    log::info("Device: open " + url);
    if (settings_.headless) return;
    // The address is one argument of xdg-open, never parsed by a shell.
    std::string program = "xdg-open";
    std::string address = url;
    // posix_spawnp wants writable strings and a closing null pointer, hence the local copies.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // Returns an error number instead of setting errno, so anything but 0 is a failure.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        log::error("Device: xdg-open could not be started to open " + url);
        return;
    }
    // Reap it in the background so no zombie is left; xdg-open returns quickly.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

void DesktopDevice::share(const std::string& subject, const std::string& text) {
    log::info("Device: share \"" + subject + "\": " + text);
    if (settings_.headless) return;
    // Subject "A" and text "B" are copied as two lines; without a subject the text stands alone.
    if (clipboardWriter) clipboardWriter(subject.empty() ? text : subject + "\n" + text);
    toast("Copied to clipboard");
}

void DesktopDevice::toast(const std::string& text) {
    log::info("Toast: " + text);
    Toast::show(text, settings_.toastSeconds);
}

void DesktopDevice::vibrate() {
    log::info("Device: vibrate");
}

// Looks in the cache, then in the file, and makes a new id last, so repeated calls on one object
// agree.
std::string DesktopDevice::uniqueId() {
    if (!uniqueId_.empty()) return uniqueId_;
    std::filesystem::path file = settings_.dataDir / "device-id";
    if (!settings_.dataDir.empty()) {
        std::ifstream in(file);
        std::getline(in, uniqueId_);
        // Length is the sole test. A missing, cut or longer first line leads to a new id, which
        // overwrites the file.
        if (uniqueId_.size() == 32) return uniqueId_;
    }
    // A random 128-bit id, made once and kept with the saved progress.
    std::random_device rd;
    // Two 32-bit draws fill the 64-bit seed; without the cast the shift by 32 would exceed the
    // width of the type.
    std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    static const char* hex = "0123456789abcdef";
    uniqueId_.clear();
    for (int i = 0; i < 32; ++i) uniqueId_ += hex[gen() % 16];
    if (!settings_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(settings_.dataDir, ec);
        // The result is not checked: if the write fails, the id still serves this object, but a
        // later run makes another.
        std::ofstream(file) << uniqueId_ << "\n";
    }
    return uniqueId_;
}

}  // namespace hs
