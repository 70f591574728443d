#pragma once
// Which characters the interface's font draws, and text made readable where it does not:
// until every script is drawn, a character outside the font shows as its code ("[U+4E2D]")
// rather than as a box or "?".
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hs {

struct CodeRange {
    char32_t first, last;
};

// The ranges of code points the font has glyphs for.
std::span<const CodeRange> drawnCodeRanges();
bool drawn(char32_t codepoint);

// The code point starting at byte `i` of `utf8`, moving `i` past it; nothing (and `i` one
// byte on) where the bytes are not UTF-8.
std::optional<char32_t> decodeUtf8(std::string_view utf8, std::size_t& i);
void appendUtf8(std::string& out, char32_t codepoint);

// `text` with every character the font does not draw written as "[U+XXXX]", and bytes that
// are not UTF-8 left out.
std::string readableText(std::string_view text);

}  // namespace hs
