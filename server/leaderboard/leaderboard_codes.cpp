/*
 * Creates, checks, hashes and stores the pair of access codes. The file is read as
 * whitespace-separated pairs of key and value, which works because validCode allows no space in a
 * code. formatCodes and writeCodesFile take codes as given, so an invalid one shows up only when
 * readCodesFile refuses the file.
 */
#include "server/leaderboard/leaderboard_codes.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hs::server {

LeaderboardCodes developmentCodes() {
    return {"dev-write-Hk4q9TzW2mXb", "dev-read-Pn7c3RvY8sLd"};
}

LeaderboardCodes randomCodes() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    auto code = [] {
        std::string out;
        for (int i = 0; i < 24; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
        return out;
    };
    // This must come before the first code() call. sodium_init returns 1 when the library is
    // already running, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    return {code(), code()};
}

std::string codesFile(const std::string& dataDir) {
    return (dataDir.empty() ? std::string(".") : dataDir) + "/leaderboard-codes";
}

std::string writeCodeHash(const std::string& code) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(code.data()),
                       code.size(), nullptr, 0);
    // Two digits per byte plus the NUL that sodium_bin2hex writes: 32 bytes need 65 characters.
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

bool validCode(const std::string& code) {
    if (code.empty() || code.size() > 128) return false;
    for (unsigned char c : code)
        if (c <= 0x20 || c >= 0x7f || c == '/') return false;
    return true;
}

std::string formatCodes(const LeaderboardCodes& codes) {
    return "write " + codes.write + "\nread " + codes.read + "\n";
}

std::optional<LeaderboardCodes> readCodesFile(const std::string& dataDir, std::string& error) {
    std::string path = codesFile(dataDir);
    std::ifstream in(path);
    if (!in) {
        // For a missing file error stays as it was, so it should come in empty for callers to tell
        // the two cases apart.
        if (errno != ENOENT) error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    LeaderboardCodes codes;
    std::string key, value;
    // Unknown keys are skipped with their value and a repeated key keeps the last one; a missing
    // key leaves an empty code, which validCode refuses below.
    while (in >> key >> value) {
        if (key == "write")
            codes.write = value;
        else if (key == "read")
            codes.read = value;
    }
    if (!validCode(codes.write) || !validCode(codes.read)) {
        error = path + ": expected the two lines 'write CODE' and 'read CODE'";
        return std::nullopt;
    }
    return codes;
}

bool writeCodesFile(const std::string& dataDir, const LeaderboardCodes& codes, std::string& error) {
    std::string path = codesFile(dataDir);
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string text = formatCodes(codes);
    bool ok = fd >= 0 &&
              ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    // close and unlink may change errno, so it is kept first.
    int saved = errno;
    if (fd >= 0) ::close(fd);
    // The file is complete and synced before the rename, so readers of path see the old pair or
    // the whole new one.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = path + ": " + std::strerror(saved);
    }
    return ok;
}

}  // namespace hs::server
