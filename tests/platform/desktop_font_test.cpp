// The font file check that runs before the rasteriser sees a configured font, and the glyphs
// the font packs as they are first drawn.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/desktop/font.hpp"
#include "platform/desktop/font_file.hpp"
#include "platform/ui/text_coverage.hpp"

namespace hs {
namespace {

// Binary mode keeps the bytes unchanged; a file that cannot be opened reads as empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DesktopFontFile, AcceptsAWholeFontAndNamesWhatIsWrongWithAnythingElse) {
    std::string error;
    const std::string file = Font::locate("", error);
    if (file.empty()) GTEST_SKIP() << error;
    const std::string font = readFile(file);
    // The cuts below need a font much longer than 100 bytes.
    ASSERT_GT(font.size(), 10000u);
    EXPECT_EQ(fontFileProblem(font), "");

    std::string random(4096, '\0');
    unsigned state = 7;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // state wraps without harm.
    for (char& c : random) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
    std::string pointsPastTheEnd = font;
    // The header takes 12 bytes, and a table record starts with a 4-byte tag and a 4-byte checksum
    // before its offset. Setting the high byte to 0x7f puts the table some two billion bytes in.
    pointsPastTheEnd[12 + 8] = '\x7f';  // the first table's offset, high byte
    // The problem is only a fragment of the expected message. The collection passes its length,
    // 16, because its null bytes would otherwise end the string early.
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"empty", "", "empty"},
        {"random bytes", random, "does not begin like"},
        {"a text file", "[graphics]\nfont = \"DejaVuSans.ttf\"\n", "does not begin like"},
        {"the header only", font.substr(0, 12), "table directory is cut short"},
        {"cut in the directory", font.substr(0, 100), "table directory is cut short"},
        {"cut in half", font.substr(0, font.size() / 2), "past the end of the file"},
        {"one byte short", font.substr(0, font.size() - 1), "past the end of the file"},
        {"a table offset past the end", pointsPastTheEnd, "past the end of the file"},
        {"a collection of nothing", std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x20", 16),
         "first font is missing"},
    };
    for (const Case& c : cases) {
        std::string problem = fontFileProblem(c.bytes);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

std::unique_ptr<Font> systemFont(std::string& error) {
    const std::string file = Font::locate("", error);
    return file.empty() ? nullptr : Font::load(file, error);
}

// Text is measured before it is drawn (layout), so a width taken without packing a glyph must
// be the one the packed glyph then moves the pen by.
TEST(DesktopFont, MeasuresEveryGlyphAsItDrawsIt) {
    std::string error;
    auto font = systemFont(error);
    if (!font) GTEST_SKIP() << error;
    for (int px : {9, 16, 30, 31, 48, 120}) {
        std::vector<char32_t> codepoints{U'\u4e2d', U'\x7f'};  // undrawn: drawn as '?'
        for (const CodeRange& r : drawnCodeRanges())
            for (char32_t cp = r.first; cp <= r.last; ++cp) codepoints.push_back(cp);
        for (char32_t cp : codepoints) {
            const float measured = font->advance(px, cp);
            Font::Quad quad{};
            bool visible = false;
            const float drawn = font->glyph(px, cp, quad, visible);
            ASSERT_EQ(measured, drawn) << "U+" << std::hex << unsigned(cp) << " at " << px;
            ASSERT_EQ(font->advance(px, cp), drawn);
        }
        Font::Quad a{}, question{};
        bool visible = false;
        font->glyph(px, U'\u4e2d', a, visible);
        font->glyph(px, U'?', question, visible);
        EXPECT_EQ(a.u0, question.u0) << "an undrawn character is the '?' glyph";
    }
}

// Big glyphs fill the atlas; it starts again with the glyphs in use and keeps drawing them.
TEST(DesktopFont, StartsTheAtlasAgainWhenItIsFull) {
    std::string error;
    auto font = systemFont(error);
    if (!font) GTEST_SKIP() << error;
    std::u32string text = U"@%\u00c9\u00df";
    for (char32_t c = U'A'; c <= U'Z'; ++c) text += {c, c + 32};  // with its lower case
    for (int round = 0; round < 2; ++round)
        for (int px = 220; px >= 160; px -= 4)
            for (char32_t cp : text) {
                Font::Quad q{};
                bool visible = false;
                ASSERT_GT(font->glyph(px, cp, q, visible), 0) << px;
                ASSERT_TRUE(visible) << px;
                EXPECT_TRUE(q.x1 > q.x0 && q.y1 - q.y0 > px / 4.0f) << px;
                // Inside the atlas and its own area of it.
                EXPECT_TRUE(q.u0 >= 0 && q.u1 <= 1 && q.u0 < q.u1 && q.v0 >= 0 && q.v1 <= 1) << px;
            }
}

}  // namespace
}  // namespace hs
