#pragma once
// A line or block of text drawn inside the widget's rect.
#include <string>

#include "platform/ui/widget.hpp"

namespace hs {

enum class TextAlignment {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};

class Label : public Widget {
public:
    std::string text;
    float fontSize = 24;  // canvas units
    TextAlignment alignment = TextAlignment::Center;
};

}  // namespace hs
