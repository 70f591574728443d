/*
 * Keeps one HS256 key in a file and uses it to sign and check ID tokens. open reads the key,
 * writing the file first when there is none, and it alone constructs an IdTokens, so sign and
 * verify have a complete key to work with. Both are const and share no state but that key, which
 * the destructor wipes. verify accepts what sign produces, with the same algorithm, issuer and
 * claims, until the expiry.
 */
#include "server/auth/id_tokens.hpp"

#include <fcntl.h>
#include <jwt.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "server/core/log.hpp"

namespace hs::server {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kMaxTokenBytes = 4096;

struct JwtFree {
    void operator()(jwt_t* jwt) const { jwt_free(jwt); }
};
using Jwt = std::unique_ptr<jwt_t, JwtFree>;

std::string failure(const std::string& path, const char* what) {
    return "ID-token secret " + path + ": " + what + ": " + std::strerror(errno);
}

// Reads the hex key of an existing file, tightening its mode when others could read it.
std::optional<std::string> readKey(int fd, const std::string& path, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = failure(path, "cannot inspect");
        return std::nullopt;
    }
    // 077 covers the group and other bits: mode 0644 leaves 044 and is tightened, 0600 leaves 0
    // and is not.
    if ((info.st_mode & 077) != 0) {
        serviceLog("auth")->warn("{} could be read by others; making it private (mode 0600)", path);
        if (::fchmod(fd, 0600) != 0) {
            error = failure(path, "cannot make private");
            return std::nullopt;
        }
    }
    // writeKey writes 65 bytes, 64 digits and a newline; room for a 66th lets extra text reach the
    // decoder, which skips newlines and refuses other characters.
    char hex[kKeyBytes * 2 + 2];
    ssize_t n = ::read(fd, hex, sizeof hex);
    std::string key(kKeyBytes, '\0');
    std::size_t length = 0;
    // The length check catches newlines standing in for digits: 62 digits and two newlines are 64
    // bytes, yet decode to 31.
    if (n < static_cast<ssize_t>(kKeyBytes * 2) ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex,
                       static_cast<std::size_t>(n), "\n", &length, nullptr) != 0 ||
        length != kKeyBytes) {
        error = "ID-token secret " + path +
                " is damaged; remove it to make a new one (every player then signs in again)";
        return std::nullopt;
    }
    sodium_memzero(hex, sizeof hex);
    return key;
}

// Writes a fresh key to a private temporary file and links it into place, so a second
// server starting at the same moment keeps the first one's key.
bool writeKey(const std::string& path, std::string& error) {
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    sodium_memzero(key, sizeof key);
    std::string text = std::string(hex) + "\n";
    sodium_memzero(hex, sizeof hex);
    std::string temp = path + ".new";
    ::unlink(temp.c_str());
    // The unlink above removes a leftover of an interrupted run, which O_EXCL would refuse to
    // open.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The bytes are synced before the final name exists, so a crash does not leave a half-written
    // key under it.
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
              ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    sodium_memzero(text.data(), text.size());
    // Unlike rename, link does not replace an existing file. EEXIST means another key is already
    // in place, which counts as success because open reads the key back from path.
    if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    if (!ok) error = failure(path, "cannot write");
    ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string IdTokens::secretFile(const std::string& dataDir) {
    return (dataDir.empty() ? std::string(".") : dataDir) + "/id-token-secret";
}

std::unique_ptr<IdTokens> IdTokens::open(const std::string& dataDir, std::string& error) {
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return nullptr;
    }
    std::string path = secretFile(dataDir);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Just a missing file leads to a new key; other errors, such as a denied permission, are
    // reported below.
    if (fd < 0 && errno == ENOENT) {
        if (!writeKey(path, error)) return nullptr;
        serviceLog("auth")->info("made a new ID-token secret in {}", path);
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = failure(path, "cannot open");
        return nullptr;
    }
    auto key = readKey(fd, path, error);
    ::close(fd);
    if (!key) return nullptr;
    return std::unique_ptr<IdTokens>(new IdTokens(std::move(*key)));
}

IdTokens::~IdTokens() {
    sodium_memzero(key_.data(), key_.size());
}

std::string IdTokens::sign(const Caller& caller, std::int64_t issuedAt,
                           std::int64_t expiresAt) const {
    jwt_t* raw = nullptr;
    if (jwt_new(&raw) != 0) throw std::runtime_error("cannot make an ID token");
    // Owns the token from here, so both the throw below and the return free it.
    Jwt jwt(raw);
    bool ok = jwt_add_grant(raw, "iss", kIdTokenIssuer) == 0 &&
              jwt_add_grant(raw, "sub", caller.uid.c_str()) == 0 &&
              jwt_add_grant(raw, "social_id", caller.socialId.c_str()) == 0 &&
              jwt_add_grant_int(raw, "iat", static_cast<long>(issuedAt)) == 0 &&
              jwt_add_grant_int(raw, "exp", static_cast<long>(expiresAt)) == 0 &&
              jwt_set_alg(raw, JWT_ALG_HS256, reinterpret_cast<const unsigned char*>(key_.data()),
                          static_cast<int>(key_.size())) == 0;
    char* encoded = ok ? jwt_encode_str(raw) : nullptr;
    if (!encoded) throw std::runtime_error("cannot sign an ID token");
    std::string out(encoded);
    std::free(encoded);
    return out;
}

std::optional<Caller> IdTokens::verify(std::string_view token, std::int64_t now) const {
    if (token.empty() || token.size() > kMaxTokenBytes) return std::nullopt;
    std::string text(token);  // libjwt wants the terminating NUL
    jwt_t* raw = nullptr;
    // Given the key, jwt_decode checks the signature as well as the format.
    if (jwt_decode(&raw, text.c_str(), reinterpret_cast<const unsigned char*>(key_.data()),
                   static_cast<int>(key_.size())) != 0 ||
        !raw)
        return std::nullopt;
    Jwt jwt(raw);
    // The algorithm is pinned: a token may not choose "none" or another key type for itself.
    if (jwt_get_alg(raw) != JWT_ALG_HS256) return std::nullopt;
    const char* issuer = jwt_get_grant(raw, "iss");
    const char* uid = jwt_get_grant(raw, "sub");
    const char* socialId = jwt_get_grant(raw, "social_id");
    // A missing or non-integer exp shows in errno, not in the returned number, so an old error
    // must be cleared first.
    errno = 0;
    long expires = jwt_get_grant_int(raw, "exp");
    // A token with exp 1000 passes at 999 and is refused at 1000.
    if (errno != 0 || !issuer || std::strcmp(issuer, kIdTokenIssuer) != 0 || !uid || !*uid ||
        !socialId || !*socialId || expires <= now)
        return std::nullopt;
    // uid and socialId point into the token, so they are copied into the Caller before it is
    // freed.
    return Caller{uid, socialId};
}

}  // namespace hs::server
