#include "platform/services/image.hpp"

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

namespace hs {

namespace {

constexpr const char* kNotAPicture = "not a picture (PNG, JPEG, GIF or BMP of at most 4096x4096)";

// The header says how large the picture will be; a few kilobytes can claim a gigabyte.
bool headerFits(std::string_view bytes, int& w, int& h) {
    int channels = 0;
    return !bytes.empty() && bytes.size() <= static_cast<std::size_t>(INT32_MAX) &&
           stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()), &w, &h, &channels) &&
           w > 0 && h > 0 && static_cast<long long>(w) * h <= kMaxImagePixels;
}

bool cutShortPng(std::string_view bytes) {
    constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    constexpr std::string_view end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return bytes.starts_with(signature) && !bytes.ends_with(end);
}

}  // namespace

std::shared_ptr<const Image> decodeImage(std::string_view bytes) {
    int w = 0, h = 0, channels = 0;
    if (!headerFits(bytes, w, h)) return nullptr;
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

std::shared_ptr<const std::string> readImageFile(const std::string& path, std::string& error) {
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
    auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    if (!headerFits(*bytes, w, h) || cutShortPng(*bytes)) {
        error = kNotAPicture;
        return nullptr;
    }
    return bytes;
}

std::shared_ptr<const Image> loadImageFile(const std::string& path, std::string& error) {
    auto bytes = readImageFile(path, error);
    if (!bytes) return nullptr;
    auto image = decodeImage(*bytes);
    if (!image) error = kNotAPicture;
    return image;
}

namespace {
struct SpriteEntry {
    std::shared_ptr<const Image> image;
    std::function<std::shared_ptr<const Image>()> make;  // until the first get
};
std::mutex gSpritesMutex;
std::map<std::string, SpriteEntry, std::less<>>& sprites() {
    static std::map<std::string, SpriteEntry, std::less<>> map;
    return map;
}
}  // namespace

void RuntimeSprites::put(const std::string& name, std::shared_ptr<const Image> image) {
    std::lock_guard lock(gSpritesMutex);
    sprites()[name] = {std::move(image), nullptr};
}

void RuntimeSprites::putLazy(const std::string& name,
                             std::function<std::shared_ptr<const Image>()> make) {
    std::lock_guard lock(gSpritesMutex);
    sprites()[name] = {nullptr, std::move(make)};
}

std::shared_ptr<const Image> RuntimeSprites::get(std::string_view name) {
    std::lock_guard lock(gSpritesMutex);
    auto it = sprites().find(name);
    if (it == sprites().end()) return nullptr;
    SpriteEntry& e = it->second;
    if (e.make) e.image = std::exchange(e.make, nullptr)();
    return e.image;
}

void RuntimeSprites::remove(std::string_view name) {
    std::lock_guard lock(gSpritesMutex);
    if (auto it = sprites().find(name); it != sprites().end()) sprites().erase(it);
}

}  // namespace hs
