/*
 * Wraps libsodium for password hashing, token making and random text, and reads a password from a
 * file. The functions that use the library go through ensureSodium first, so callers need no
 * set-up of their own. Passwords get a slow, salted hash; tokens get a fast, plain one, which is
 * enough because they are long and random.
 */
#include "server/accounts/credentials.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace hs::server {

namespace {

void ensureSodium() {
    // The static is set once, even with several threads; a failed start is remembered, so later
    // calls throw too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

// The result holds the salt and cost beside the hash, so verifyPassword needs nothing else.
std::string hashPassword(std::string_view password, const PasswordCost& cost) {
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit,
                              cost.memoryKiB * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to hash a password");
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    ensureSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// A hash that libsodium cannot parse gives -1 and so counts as needing a new one too.
bool needsRehash(const std::string& hash, const PasswordCost& cost) {
    ensureSodium();
    return crypto_pwhash_str_needs_rehash(hash.c_str(), cost.opsLimit, cost.memoryKiB * 1024) != 0;
}

std::string randomToken() {
    ensureSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char out[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(out, sizeof out, bytes, sizeof bytes,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return out;
}

// No salt goes in: the same token must give the same 64 hex digits to be found again.
std::string tokenHash(std::string_view token) {
    ensureSodium();
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

// The alphabet must not be empty. randombytes_uniform avoids the bias a plain remainder would
// bring.
std::string randomText(std::string_view alphabet, std::size_t count) {
    ensureSodium();
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return out;
}

std::optional<std::string> readPasswordFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string password;
    std::getline(in, password);
    // An empty file sets eof and fail but not bad, so it passes here and the length check refuses
    // it.
    if (in.bad()) {
        error = "cannot read the password file " + path;
        return std::nullopt;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes) {
        error = "the password in " + path + " must be " + std::to_string(kMinPasswordBytes) +
                " to " + std::to_string(kMaxPasswordBytes) + " bytes long (its first line)";
        return std::nullopt;
    }
    return password;
}

}  // namespace hs::server
