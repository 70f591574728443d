/*
 * Decodes picture bytes to RGBA with stb_image and keeps a table of named pictures. Both file
 * loading and callers with bytes in memory go through decodeImage(), so the size limit holds for
 * both. The table is shared by the whole process behind one mutex.
 */
#include "platform/services/image.hpp"

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace hs {

std::shared_ptr<const Image> decodeImage(std::string_view bytes) {
    // stb_image takes the length as an int, so a longer input would not survive the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    int w = 0, h = 0, channels = 0;
    // The header says how large the picture will be; a few kilobytes can claim a gigabyte.
    if (!stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), &w, &h, &channels) ||
        w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxImagePixels)
        return nullptr;
    // The final 4 asks for four channels whatever the file has, which the size of the copy below
    // relies on; `channels` still reports the file's own count.
    unsigned char* pixels =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    auto image = std::make_shared<Image>();
    image->width = w;
    image->height = h;
    image->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return image;
}

std::shared_ptr<const Image> loadImageFile(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        error = "missing";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return nullptr;
    }
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    auto image = decodeImage(bytes);
    if (!image) error = "not a picture (PNG, JPEG, GIF or BMP of at most 4096x4096)";
    return image;
}

namespace {
// Held for every access to the table, and only for the lookup or change itself.
std::mutex gSpritesMutex;
// std::less<> lets find() take a string_view without building a string.
std::map<std::string, std::shared_ptr<const Image>, std::less<>>& sprites() {
    static std::map<std::string, std::shared_ptr<const Image>, std::less<>> map;
    return map;
}
}  // namespace

// An existing name is replaced; whoever already holds the old picture keeps it alive.
void RuntimeSprites::put(const std::string& name, std::shared_ptr<const Image> image) {
    std::lock_guard lock(gSpritesMutex);
    sprites()[name] = std::move(image);
}

// The returned pointer shares ownership, so the picture outlasts a later remove(). An unknown name
// gives null.
std::shared_ptr<const Image> RuntimeSprites::get(std::string_view name) {
    std::lock_guard lock(gSpritesMutex);
    auto it = sprites().find(name);
    return it == sprites().end() ? nullptr : it->second;
}

void RuntimeSprites::remove(std::string_view name) {
    std::lock_guard lock(gSpritesMutex);
    if (auto it = sprites().find(name); it != sprites().end()) sprites().erase(it);
}

}  // namespace hs
