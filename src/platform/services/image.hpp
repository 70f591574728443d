#pragma once
// Pictures that arrive at run time (downloaded ads, picture files), as 8-bit RGBA, and the
// registry through which a Picture widget names them for the drawing backend.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hs {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, top row first
};

// Larger pictures are refused before they are decoded: 4096 x 4096, 64 MiB as RGBA.
inline constexpr long long kMaxImagePixels = 4096LL * 4096;

// PNG, JPEG, GIF, BMP; nullptr when the bytes are not a picture or one larger than
// kMaxImagePixels.
std::shared_ptr<const Image> decodeImage(std::string_view bytes);

// Reads and decodes a picture file; nullptr with `error` saying why ("missing", "cannot be
// read", "not a picture").
std::shared_ptr<const Image> loadImageFile(const std::string& path, std::string& error);

// Reads a picture file without decoding it: its bytes when its header is a picture's of at
// most kMaxImagePixels and, for a PNG, the file is whole (a download or copy cut short lacks
// the closing chunk); nullptr with `error` as loadImageFile's. Damage inside shows only when
// the bytes are decoded.
std::shared_ptr<const std::string> readImageFile(const std::string& path, std::string& error);

// Runtime sprites by name. A Picture whose sprite is a registered name shows that image.
class RuntimeSprites {
public:
    static void put(const std::string& name, std::shared_ptr<const Image> image);
    // A picture made on its first get (painted, decoded): a headless run never draws, so it
    // never pays for it. `make` runs once, holding the registry: it must not use it.
    static void putLazy(const std::string& name,
                        std::function<std::shared_ptr<const Image>()> make);
    static std::shared_ptr<const Image> get(std::string_view name);
    static void remove(std::string_view name);
};

}  // namespace hs
