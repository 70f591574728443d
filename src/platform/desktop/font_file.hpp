#pragma once
// Checks that bytes are a whole TrueType or OpenType font before the rasteriser reads them:
// stb_truetype trusts every offset in the file, so a truncated or foreign file would make it
// read past the end.
#include <string>
#include <string_view>

namespace hs {

// Empty when the font's tables are all inside the file; otherwise what is wrong with it.
std::string fontFileProblem(std::string_view bytes);

}  // namespace hs
