/*
 * Loads a font file into memory and draws single glyphs from it as square pictures through
 * stb_truetype. load() is the only way to get an object, so render() can rely on a parsed font.
 */
#include "platform/services/icon_font.hpp"

#include <stb_truetype.h>

#include <fstream>
#include <iterator>

namespace hs {

// stbtt_fontinfo points into the font's bytes instead of copying them, so data_ must stay
// unchanged as long as this is used.
struct IconFont::Info {
    stbtt_fontinfo font{};
};

// Defined here because destroying the unique_ptr needs the complete Info.
IconFont::~IconFont() = default;

std::unique_ptr<IconFont> IconFont::load(const std::string& file, std::string& error) {
    std::unique_ptr<IconFont> f(new IconFont);
    std::ifstream in(file, std::ios::binary);
    f->data_.assign(std::istreambuf_iterator<char>(in), {});
    f->info_ = std::make_unique<Info>();
    // An unreadable file leaves data_ empty, so it fails here like a file that is no font.
    if (f->data_.empty() || !stbtt_InitFont(&f->info_->font, f->data_.data(),
                                            stbtt_GetFontOffsetForIndex(f->data_.data(), 0))) {
        error = "no icon font at " + file +
                " (install fonts-material-design-icons-iconfont; scripts/bootstrap does)";
        return nullptr;
    }
    return f;
}

std::shared_ptr<const Image> IconFont::render(char32_t codepoint, int size) const {
    // Glyph 0 is the font's "missing" glyph.
    const int glyph = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codepoint));
    if (glyph == 0 || size <= 0) return nullptr;
    // Icon fonts draw each icon on the em square: scale the em to the picture.
    const float scale = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(size));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info_->font, &ascent, &descent, &gap);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info_->font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    std::vector<unsigned char> coverage(static_cast<std::size_t>(size) * size, 0);
    // The em square's top is the ascent; glyph boxes are relative to the baseline.
    const int baseline = static_cast<int>(static_cast<float>(ascent) * scale + 0.5f);
    const int left = std::max(0, x0), top = std::max(0, baseline + y0);
    // y0 is negative above the baseline: baseline 22 and y0 -20 give top 2. Clamping keeps the
    // bitmap inside the square, as `coverage` has no room beyond it.
    const int w = std::min(size - left, x1 - x0), h = std::min(size - top, y1 - y0);
    if (w > 0 && h > 0)
        stbtt_MakeGlyphBitmap(&info_->font, &coverage[static_cast<std::size_t>(top) * size + left],
                              w, h, size, scale, scale, glyph);
    auto image = std::make_shared<Image>();
    image->width = image->height = size;
    image->rgba.resize(coverage.size() * 4);
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        image->rgba[i * 4 + 0] = image->rgba[i * 4 + 1] = image->rgba[i * 4 + 2] = 255;
        image->rgba[i * 4 + 3] = coverage[i];
    }
    return image;
}

}  // namespace hs
