#pragma once
// Percent-decoding of one path segment or query value, exactly once, with the checks every
// service wants: a length cap on the decoded text, no control characters, valid UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace hs::server {

enum class DecodeError { None, BadEscape, TooLong, ControlCharacter, InvalidUtf8 };

struct Decoded {
    std::string text;
    DecodeError error = DecodeError::None;
    bool ok() const { return error == DecodeError::None; }
};

// plusIsSpace: '+' stands for a space (query strings), not in path segments.
Decoded percentDecode(std::string_view encoded, std::size_t maxBytes, bool plusIsSpace = false);

// Why a decode failed, for error messages.
const char* describe(DecodeError error);

bool validUtf8(std::string_view text);

// Percent-encodes everything but the unreserved characters (letters, digits, "-._~").
std::string percentEncode(std::string_view text);

}  // namespace hs::server
