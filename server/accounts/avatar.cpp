/*
 * Draws an account's picture from its id alone and returns it as PNG bytes. avatarPng hashes the
 * id, takes two opposite colours and a cell pattern from the hash, and paints them into raw pixel
 * rows. encodePng then compresses the rows and wraps them in PNG chunks. Nothing is random or
 * stored, so the same id gives the same picture each time.
 */
#include "server/accounts/avatar.hpp"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace hs::server {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Hue (0..360) at full saturation, scaled to `value`.
Rgb colourOf(double hue, double value) {
    // At hue 0 and value 0.85, n = 5 gives k = 5 and the full 216, while n = 3 and n = 1 lose 65
    // percent and give 75: a red. A value above 1 would overflow the byte.
    auto channel = [&](double n) {
        double k = std::fmod(n + hue / 60.0, 6.0);
        double v = value * (1.0 - 0.65 * std::max(0.0, std::min({k, 4.0 - k, 1.0})));
        return static_cast<std::uint8_t>(v * 255.0);
    };
    return {channel(5), channel(3), channel(1)};
}

void putBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    // The length counts the data alone, but the checksum covers the type as well, hence the joined
    // body.
    std::string body = std::string(type, 4) + data;
    png += body;
    putBig32(png, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// 8-bit RGB rows, each led by filter type 0.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rows) {
    uLongf size = compressBound(rows.size());
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, rows.data(), rows.size(), 9) !=
        Z_OK)
        throw std::runtime_error("cannot compress a picture");
    packed.resize(size);
    std::string header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    // Bit depth 8, colour type 2 (RGB), then three zero bytes. The explicit length keeps the
    // zeros, at which a plain literal would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace

std::string avatarPng(std::string_view accountId) {
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(accountId.data()),
                       accountId.size(), nullptr, 0);
    double hue = (hash[0] | hash[1] << 8) % 360;
    Rgb ink = colourOf(hue, 0.85);
    Rgb paper = colourOf(std::fmod(hue + 180.0, 360.0), 0.97);
    // A 5 x 5 grid mirrored about its middle column: 15 cells chosen by the hash's bits.
    constexpr int kCells = 5, kMargin = 14;
    constexpr int kCell = (kAvatarPixels - 2 * kMargin) / kCells;
    bool on[kCells][kCells];
    for (int row = 0; row < kCells; ++row)
        for (int col = 0; col < 3; ++col) {
            // Row 4, column 2 is bit 14, read as bit 6 of hash[3]; bytes 0 and 1 already chose the
            // hue.
            int bit = row * 3 + col;
            on[row][col] = on[row][kCells - 1 - col] = (hash[2 + bit / 8] >> (bit % 8)) & 1;
        }
    std::vector<std::uint8_t> rows;
    rows.reserve((kAvatarPixels * 3 + 1) * kAvatarPixels);
    for (int y = 0; y < kAvatarPixels; ++y) {
        rows.push_back(0);
        for (int x = 0; x < kAvatarPixels; ++x) {
            int cx = (x - kMargin) / kCell, cy = (y - kMargin) / kCell;
            // x = 5 gives cx = 0, as division rounds toward zero, so the margin needs its own
            // test.
            bool inside = x >= kMargin && y >= kMargin && cx < kCells && cy < kCells;
            const Rgb& c = inside && on[cy][cx] ? ink : paper;
            rows.insert(rows.end(), c.begin(), c.end());
        }
    }
    return encodePng(kAvatarPixels, kAvatarPixels, rows);
}

}  // namespace hs::server
