#include "platform/ui/text_coverage.hpp"

#include <algorithm>
#include <cstdio>

namespace hs {

namespace {

constexpr CodeRange kRanges[] = {{32, 126},        {160, 383},       {0x2013, 0x2014},
                                 {0x2018, 0x201E}, {0x2022, 0x2022}, {0x2026, 0x2026},
                                 {0x20AC, 0x20AC}};

}  // namespace

std::span<const CodeRange> drawnCodeRanges() {
    return kRanges;
}

bool drawn(char32_t codepoint) {
    return std::any_of(std::begin(kRanges), std::end(kRanges), [&](const CodeRange& r) {
        return codepoint >= r.first && codepoint <= r.last;
    });
}

std::optional<char32_t> decodeUtf8(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return std::nullopt;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = byte(i + static_cast<std::size_t>(k));
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8 either.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return std::nullopt;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string readableText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> cp = decodeUtf8(text, i);
        if (!cp) continue;
        if (drawn(*cp)) {
            appendUtf8(out, *cp);
            continue;
        }
        char code[16];
        std::snprintf(code, sizeof code, "[U+%04X]", static_cast<unsigned>(*cp));
        out += code;
    }
    return out;
}

}  // namespace hs
