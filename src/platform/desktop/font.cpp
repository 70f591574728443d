#include "platform/desktop/font.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/desktop/font_file.hpp"
#include "platform/ui/text_coverage.hpp"

namespace hs {

namespace {

constexpr int kAtlasSize = 2048;
constexpr int kWhiteRows = 4;  // below the packed area, kept white for solid quads

const std::span<const CodeRange> kRanges = drawnCodeRanges();

}  // namespace

std::string Font::locate(const std::string& configured, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!configured.empty()) {
        // A configured path that is missing is an error, not a reason to try the defaults. The
        // error_code overload makes a failed lookup count as "no file" instead of throwing.
        if (fs::is_regular_file(configured, ec)) return configured;
        error = "setting graphics.font: no font file at " + configured;
        return {};
    }
    for (const char* candidate :
         {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
          "/usr/local/share/fonts/DejaVuSans.ttf"})
        if (fs::is_regular_file(candidate, ec)) return candidate;
    error =
        "no font found: DejaVuSans.ttf is not in /usr/share/fonts/truetype/dejavu; install "
        "fonts-dejavu-core (scripts/bootstrap does) or name a .ttf file in setting graphics.font";
    return {};
}

std::unique_ptr<Font> Font::load(const std::string& file, std::string& error) {
    std::unique_ptr<Font> f(new Font);
    std::ifstream in(file, std::ios::binary);
    // stb_truetype keeps a pointer into these bytes, so data_ must not change while the font
    // lives. A file that cannot be opened leaves it empty, which fontFileProblem() reports.
    f->data_.assign(std::istreambuf_iterator<char>(in), {});
    const std::string problem =
        fontFileProblem({reinterpret_cast<const char*>(f->data_.data()), f->data_.size()});
    // The check comes first and short-circuits, so stb_truetype never parses bytes that failed it.
    // Index 0 picks the first font of a collection, the same one that was checked.
    if (!problem.empty() || !stbtt_InitFont(&f->info_, f->data_.data(),
                                            stbtt_GetFontOffsetForIndex(f->data_.data(), 0))) {
        error = "setting graphics.font: " + file + " is not a TrueType font" +
                (problem.empty() ? "" : " (" + problem + ")");
        return nullptr;
    }
    f->emScale_ = stbtt_ScaleForMappingEmToPixels(&f->info_, 1);
    stbtt_GetFontVMetrics(&f->info_, &f->ascentUnits_, &f->descentUnits_, &f->lineGapUnits_);
    f->pixels_.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
    f->resetAtlas();
    return f;
}

Font::~Font() {
    if (packing_) stbtt_PackEnd(&pack_);
    if (texture_) glDeleteTextures(1, &texture_);
}

void Font::resetAtlas() {
    if (packing_) stbtt_PackEnd(&pack_);
    sizes_.clear();
    std::fill(pixels_.begin(), pixels_.end(), 0);
    stbtt_PackBegin(&pack_, pixels_.data(), kAtlasSize, kAtlasSize - kWhiteRows, kAtlasSize, 1,
                    nullptr);
    packing_ = true;
    std::fill(pixels_.end() - kAtlasSize * kWhiteRows, pixels_.end(), 255);
    whiteU_ = 2.0f / kAtlasSize;
    whiteV_ = (kAtlasSize - kWhiteRows / 2.0f) / kAtlasSize;
    dirtyTop_ = 0;
    dirtyEnd_ = kAtlasSize;
}

int Font::pixelSize(float wanted) {
    // Larger sizes are rounded down to coarser steps so that fewer sets fill the atlas: 31 becomes
    // 30, 67 becomes 64, while 28 and below keep every whole size.
    int px = static_cast<int>(std::lround(std::clamp(wanted, 6.0f, 220.0f)));
    if (px > 64) return px / 4 * 4;
    if (px > 28) return px / 2 * 2;
    return px;
}

// Slot of a character in a SizeSet: the lengths of the ranges before it plus its place in its own.
// 'A' is 65 - 32 = 33; U+00E9 is 95 + (233 - 160) = 168.
int Font::indexOf(char32_t cp) const {
    int base = 0;
    for (auto& r : kRanges) {
        if (cp >= r.first && cp <= r.last) return base + static_cast<int>(cp - r.first);
        base += static_cast<int>(r.last - r.first + 1);
    }
    return '?' - 32;
}

Font::SizeSet& Font::sizeSet(int px) {
    if (auto it = sizes_.find(px); it != sizes_.end()) return it->second;
    std::size_t total = 0;
    for (auto& r : kRanges) total += r.last - r.first + 1;
    SizeSet& set = sizes_[px];
    set.chars.resize(total);
    set.packed.resize(total);
    set.scale = stbtt_ScaleForMappingEmToPixels(&info_, static_cast<float>(px));
    return set;
}

bool Font::pack(SizeSet& set, int px, int index) {
    int base = 0;
    int codepoint = '?';
    for (auto& r : kRanges) {
        const int count = static_cast<int>(r.last - r.first + 1);
        if (index < base + count) {
            codepoint = static_cast<int>(r.first) + index - base;
            break;
        }
        base += count;
    }
    stbtt_pack_range range{};
    range.font_size = STBTT_POINT_SIZE(static_cast<float>(px));
    range.first_unicode_codepoint_in_range = codepoint;
    range.num_chars = 1;
    range.chardata_for_range = &set.chars[static_cast<std::size_t>(index)];
    // Small text gets horizontal oversampling, which keeps it crisp when placed between pixels.
    stbtt_PackSetOversampling(&pack_, px <= 30 ? 2 : 1, 1);
    if (!stbtt_PackFontRanges(&pack_, data_.data(), 0, &range, 1)) return false;
    const stbtt_packedchar& c = *range.chardata_for_range;
    dirtyTop_ = std::min(dirtyTop_, static_cast<int>(c.y0));
    dirtyEnd_ = std::max(dirtyEnd_, std::min(static_cast<int>(c.y1) + 1, kAtlasSize));
    set.packed[static_cast<std::size_t>(index)] = true;
    return true;
}

const stbtt_packedchar* Font::packedGlyph(int px, int index) {
    const auto at = static_cast<std::size_t>(index);
    if (SizeSet& set = sizeSet(px); set.packed[at] || pack(set, px, index)) return &set.chars[at];
    resetAtlas();  // full: start again with only the glyphs in use from now on
    if (SizeSet& set = sizeSet(px); pack(set, px, index)) return &set.chars[at];
    return nullptr;  // too large for the atlas: draws nothing
}

float Font::glyph(int px, char32_t cp, Quad& quad, bool& visible) {
    visible = false;
    const int index = indexOf(cp);
    const stbtt_packedchar* c = packedGlyph(px, index);
    if (!c) return 0;
    float x = 0, y = 0;
    stbtt_aligned_quad q;
    stbtt_GetPackedQuad(c, kAtlasSize, kAtlasSize, 0, &x, &y, &q, 0);
    visible = c->x1 > c->x0;
    quad = {q.x0, -q.y1, q.x1, -q.y0, q.s0, q.t1, q.s1, q.t0};
    return x;
}

float Font::advance(int px, char32_t cp) {
    const int index = indexOf(cp);
    SizeSet& set = sizeSet(px);
    if (set.packed[static_cast<std::size_t>(index)])
        return set.chars[static_cast<std::size_t>(index)].xadvance;
    // As the packer works it out, without drawing the glyph.
    int advanceUnits = 0, leftBearing = 0;
    stbtt_GetCodepointHMetrics(&info_, drawn(cp) ? static_cast<int>(cp) : '?', &advanceUnits,
                               &leftBearing);
    return set.scale * static_cast<float>(advanceUnits);
}

float Font::ascent(int px) const {
    return static_cast<float>(ascentUnits_) * emScale_ * static_cast<float>(px);
}
float Font::descent(int px) const {
    return static_cast<float>(descentUnits_) * emScale_ * static_cast<float>(px);
}
float Font::lineHeight(int px) const {
    return static_cast<float>(ascentUnits_ - descentUnits_ + lineGapUnits_) * emScale_ *
           static_cast<float>(px);
}

float Font::width(int px, std::string_view s) {
    float w = 0;
    for (std::size_t i = 0; i < s.size();) w += advance(px, nextCodepoint(s, i));
    return w;
}

char32_t Font::nextCodepoint(std::string_view s, std::size_t& i) {
    return decodeUtf8(s, i).value_or(U'?');
}

void Font::bindTexture() {
    // Made on first use, so text can be measured without a window (layout checks).
    if (!texture_) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (dirtyEnd_ <= dirtyTop_) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!allocated_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                     pixels_.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        allocated_ = true;
    } else {
        // Only the rows new glyphs went into: a whole atlas is 4 MiB.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyTop_, kAtlasSize, dirtyEnd_ - dirtyTop_, GL_RED,
                        GL_UNSIGNED_BYTE, pixels_.data() + std::size_t(dirtyTop_) * kAtlasSize);
    }
    dirtyTop_ = kAtlasSize;
    dirtyEnd_ = 0;
}

}  // namespace hs
