#pragma once
// An icon font (one glyph per icon, at private-use code points) rasterised into pictures:
// white with the glyph's coverage as alpha, so a Picture's colour tints it.
#include <memory>
#include <string>
#include <vector>

#include "platform/services/image.hpp"

namespace hs {

class IconFont {
public:
    // The Material Icons font that Debian's fonts-material-design-icons-iconfont installs.
    static constexpr const char* kDefaultFile =
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

    // Null with `error` naming the file when it is missing or not a font.
    static std::unique_ptr<IconFont> load(const std::string& file, std::string& error);
    ~IconFont();
    IconFont(const IconFont&) = delete;
    IconFont& operator=(const IconFont&) = delete;

    // The glyph for `codepoint` filling a `size` x `size` square; null when the font has none.
    std::shared_ptr<const Image> render(char32_t codepoint, int size) const;

private:
    IconFont() = default;
    std::vector<unsigned char> data_;
    struct Info;
    std::unique_ptr<Info> info_;
};

}  // namespace hs
