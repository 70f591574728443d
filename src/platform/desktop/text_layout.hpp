#pragma once
// Where a label's text goes in its box: its own line breaks, then words wrapped to the box's
// width, the block aligned as the label says. Shared by the drawing and the layout checks.
#include <string_view>
#include <vector>

#include "platform/desktop/font.hpp"
#include "platform/ui/geometry.hpp"

namespace hs {

struct TextLayout {
    struct Line {
        std::string_view text;
        float x = 0, baseline = 0;  // pixels, y up
        float width = 0;
    };
    std::vector<Line> lines;
    int pixelSize = 0;
    float scale = 1;       // from the font's pixel size to the wanted size
    Rect extent;           // the lines' ink box, ascent to descent
    bool wrapped = false;  // a line was broken to fit the width
};

// `box` and the result are in window pixels; `size` is the wanted font size in pixels.
TextLayout layoutText(Font& font, std::string_view text, const Rect& box, float size, int alignment,
                      bool wrap);

}  // namespace hs
