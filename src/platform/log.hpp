#pragma once
// The game's two log levels. Texts are passed through unchanged: game code logs fixed
// strings, and tests and operators grep for them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hs::log {

void info(std::string_view text);
void error(std::string_view text);

// Log an error only the first time `key` is seen, for misuse that would otherwise flood the
// log every frame (a widget read with the wrong kind, an unknown animation parameter).
void errorOnce(std::string_view key, std::string_view text);

// Text that came from outside (a server's reply, a file) made fit for one log line or
// message: control bytes and broken UTF-8 escaped as \xNN, cut after `limit` characters with
// the full size said.
std::string excerpt(std::string_view text, std::size_t limit = 160);

// Verbosity of the console: "info" (default), "error" or "off".
void setLevel(std::string_view level);

// Keeps the last lines in memory so tests can assert on what was logged.
struct Capture {
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::vector<std::string> lines() const;  // "info: text" or "error: text"
    bool contains(std::string_view fragment) const;
};

}  // namespace hs::log
