#pragma once
// Passwords and bearer tokens. Passwords are kept as argon2id hashes; tokens are 256 random
// bits handed out once and kept only as a hash, so a copy of the database signs nobody in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hs::server {

// The argon2id cost of new hashes. The default costs about 40 ms on one core; a stored hash
// keeps the cost it was made with, so changing this never locks anybody out.
struct PasswordCost {
    unsigned long long opsLimit = 2;
    std::size_t memoryKiB = 19456;
};

// Throws std::runtime_error when memory runs out.
std::string hashPassword(std::string_view password, const PasswordCost& cost);
bool verifyPassword(const std::string& hash, std::string_view password);
// Whether a stored hash was made with another cost than `cost`.
bool needsRehash(const std::string& hash, const PasswordCost& cost);

// 32 random bytes in URL-safe base64 without padding (43 characters).
std::string randomToken();
// The stored form of a token: its BLAKE2b-256 hash in hex.
std::string tokenHash(std::string_view token);
// `count` random characters of `alphabet`.
std::string randomText(std::string_view alphabet, std::size_t count);

// Length rules of new passwords, in bytes.
inline constexpr std::size_t kMinPasswordBytes = 8;
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// The password in a file: its first line, without the line end. nullopt with `error` set when
// the file cannot be read or the password breaks the length rules.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& error);

}  // namespace hs::server
