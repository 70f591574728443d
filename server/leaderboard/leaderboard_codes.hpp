#pragma once
// The pair of access codes of the board in force: the read code lists it, the write code adds
// to it. They come from the configuration unless `admin leaderboard-codes --new` has written a
// fresh pair into the data directory, which then wins.
#include <optional>
#include <string>

namespace hs::server {

struct LeaderboardCodes {
    std::string write;
    std::string read;
};

// The development pair the shipped configurations of the server and the game share, so that a
// local server and game work together at once. Never use it for a public server.
LeaderboardCodes developmentCodes();

// A fresh random pair: 24 letters and digits each.
LeaderboardCodes randomCodes();

// The codes file in a data directory.
std::string codesFile(const std::string& dataDir);

// Reads the codes file: nullopt when there is none; an error text when it is unreadable.
std::optional<LeaderboardCodes> readCodesFile(const std::string& dataDir, std::string& error);

// Writes the codes file (mode 0600, replaced atomically); false with an error text.
bool writeCodesFile(const std::string& dataDir, const LeaderboardCodes& codes, std::string& error);

// "write CODE\nread CODE\n": the form of both the codes file and the admin command.
std::string formatCodes(const LeaderboardCodes& codes);

// The hash a write code is kept as, in storage and in memory (hex).
std::string writeCodeHash(const std::string& code);

// A code must be 1 to 128 printable ASCII characters other than "/" and space.
bool validCode(const std::string& code);

}  // namespace hs::server
