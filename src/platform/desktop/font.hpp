#pragma once
// A TrueType font rasterised with stb_truetype into one atlas texture, each glyph of a pixel
// size when it is first drawn (a menu draws a few dozen of the 331 the font covers; widths are
// measured without drawing). Covers Latin-1 and common punctuation; other characters are
// drawn as '?'.
#include <stb_truetype.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/gl.hpp"

namespace hs {

class Font {
public:
    // The font file to use: `configured` when set (an error naming the setting if it is
    // missing), else the first DejaVu Sans found in the usual places.
    static std::string locate(const std::string& configured, std::string& error);
    // Reads the file; null with `error` naming it when it is not a font.
    static std::unique_ptr<Font> load(const std::string& file, std::string& error);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    struct Quad {
        float x0, y0, x1, y1;  // pixels from the pen, y up
        float u0, v0, u1, v1;
    };
    // The pixel size glyphs are actually made at for a wanted size.
    static int pixelSize(float wanted);
    // Appends nothing for spaces; returns the pen advance in pixels.
    float glyph(int pixelSize, char32_t codepoint, Quad& quad, bool& visible);
    float advance(int pixelSize, char32_t codepoint);
    float ascent(int pixelSize) const;
    float descent(int pixelSize) const;  // negative
    float lineHeight(int pixelSize) const;
    float width(int pixelSize, std::string_view utf8);

    // Binds the atlas, uploading what was added since the last call.
    void bindTexture();
    // Texture coordinates of a white texel, for solid quads drawn with the same texture.
    float whiteU() const { return whiteU_; }
    float whiteV() const { return whiteV_; }

    static char32_t nextCodepoint(std::string_view s, std::size_t& i);

private:
    Font() = default;
    struct SizeSet {
        std::vector<stbtt_packedchar> chars;
        std::vector<bool> packed;
        float scale = 0;  // font units to pixels
    };
    SizeSet& sizeSet(int pixelSize);
    // The glyph of a size, packed into the atlas on first use; null when it cannot fit.
    const stbtt_packedchar* packedGlyph(int pixelSize, int index);
    bool pack(SizeSet& set, int pixelSize, int index);
    int indexOf(char32_t cp) const;
    void resetAtlas();

    std::vector<unsigned char> data_;
    stbtt_fontinfo info_{};
    stbtt_pack_context pack_{};
    std::vector<unsigned char> pixels_;
    std::map<int, SizeSet> sizes_;
    GLuint texture_ = 0;
    bool allocated_ = false;           // the texture has its storage
    int dirtyTop_ = 0, dirtyEnd_ = 0;  // rows changed since the last upload
    bool packing_ = false;
    float whiteU_ = 0, whiteV_ = 0;
    float emScale_ = 0;  // font units to pixels per pixel of size
    int ascentUnits_ = 0, descentUnits_ = 0, lineGapUnits_ = 0;
};

}  // namespace hs
