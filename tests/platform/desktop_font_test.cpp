// The font file check that runs before the rasteriser sees a configured font.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/desktop/font.hpp"
#include "platform/desktop/font_file.hpp"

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

}  // namespace
}  // namespace hs
