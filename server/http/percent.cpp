/*
 * Decodes percent-encoded text from a URL, checking each byte as it goes, and encodes plain text
 * the other way. percentDecode stops at the first fault and returns what it had so far along with
 * the error, so the text means little until ok() has been asked. validUtf8 runs last, over the
 * whole decoded text, because one character may be spread over several escapes.
 */
#include "server/http/percent.hpp"

namespace hs::server {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last byte this character needs: 0xe2 at index 3 of a
        // 5-byte text needs index 5, so it is cut short.
        if (i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The bytes c0 80 give cp 0 with one extra byte, below kMin[1] = 0x80, so this longer
        // spelling of NUL is refused.
        if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

Decoded percentDecode(std::string_view encoded, std::size_t maxBytes, bool plusIsSpace) {
    Decoded out;
    out.text.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            bool complete = i + 2 < encoded.size();
            int hi = complete ? hexValue(encoded[i + 1]) : -1;
            int lo = complete ? hexValue(encoded[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                out.error = DecodeError::BadEscape;
                return out;
            }
            c = static_cast<char>(hi * 16 + lo);
            // Skipping the two digits keeps decoding to a single pass: "%2541" becomes "%41", not
            // "A".
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Testing the decoded byte catches "%0A" as well as a raw newline.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out.error = DecodeError::ControlCharacter;
            return out;
        }
        out.text += c;
        // Text of exactly maxBytes passes.
        if (out.text.size() > maxBytes) {
            out.error = DecodeError::TooLong;
            return out;
        }
    }
    if (!validUtf8(out.text)) out.error = DecodeError::InvalidUtf8;
    return out;
}

const char* describe(DecodeError error) {
    switch (error) {
        case DecodeError::None:
            return "ok";
        case DecodeError::BadEscape:
            return "a percent sign not followed by two hex digits";
        case DecodeError::TooLong:
            return "too long";
        case DecodeError::ControlCharacter:
            return "a control character";
        case DecodeError::InvalidUtf8:
            return "not valid UTF-8";
    }
    return "unknown";
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15, so 0xe9 becomes "%E9"; a negative char would
    // index outside kHex.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace hs::server
