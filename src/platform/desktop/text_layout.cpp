/*
 * Breaks a text into lines and places them in a box, with y pointing up. Widths are measured at
 * the font's whole pixel size and multiplied by k to reach the wanted size. The lines have to be
 * known first, as their number sets the block's height and so the first baseline.
 */
#include "platform/desktop/text_layout.hpp"

#include <algorithm>

namespace hs {

TextLayout layoutText(Font& font, std::string_view s, const Rect& box, float wanted, int alignment,
                      bool wrap) {
    TextLayout out;
    const int px = Font::pixelSize(wanted);
    const float k = wanted / static_cast<float>(px);
    out.pixelSize = px;
    out.scale = k;
    const float maxWidth = box.width();

    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // `<=` lets an empty text, or one ending in a newline, still give an empty line, so there is
    // at least one line below.
    while (start <= s.size()) {
        std::size_t nl = s.find('\n', start);
        std::string_view para = s.substr(start, nl == std::string_view::npos ? s.npos : nl - start);
        while (wrap && font.width(px, para) * k > maxWidth && para.size() > 1) {
            std::size_t lastSpace = std::string_view::npos;
            // Finds the last space whose preceding text fits. That space is dropped at the break,
            // and a word too long for the box runs over its edge.
            for (std::size_t i = 0; i < para.size(); ++i) {
                if (para[i] != ' ') continue;
                if (font.width(px, para.substr(0, i)) * k > maxWidth) break;
                lastSpace = i;
            }
            if (lastSpace == std::string_view::npos || lastSpace == 0) break;  // one long word
            lines.push_back(para.substr(0, lastSpace));
            para = para.substr(lastSpace + 1);
            out.wrapped = true;
        }
        lines.push_back(para);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }

    const float lineH = font.lineHeight(px) * k;
    const float ascent = font.ascent(px) * k;
    const float descent = font.descent(px) * k;
    // Descent counts as negative below the baseline: two lines of height 20, ascent 15 and descent
    // -5 make 20 + 15 + 5 = 40.
    const float block = lineH * static_cast<float>(lines.size() - 1) + ascent - descent;
    const int row = alignment / 3, col = alignment % 3;  // TopLeft .. BottomRight
    const float top = row == 0   ? box.yMax
                      : row == 1 ? (box.yMin + box.yMax + block) / 2
                                 : box.yMin + block;
    float baseline = top - ascent;
    // The sides start swapped, so the first line's edges replace them.
    out.extent = {box.xMax, top - block, box.xMin, top};
    for (std::string_view line : lines) {
        const float w = font.width(px, line) * k;
        const float x = col == 0   ? box.xMin
                        : col == 1 ? (box.xMin + box.xMax - w) / 2
                                   : box.xMax - w;
        out.lines.push_back({line, x, baseline, w});
        out.extent.xMin = std::min(out.extent.xMin, x);
        out.extent.xMax = std::max(out.extent.xMax, x + w);
        baseline -= lineH;
    }
    if (out.extent.xMax < out.extent.xMin)
        out.extent.xMin = out.extent.xMax = (box.xMin + box.xMax) / 2;
    return out;
}

}  // namespace hs
