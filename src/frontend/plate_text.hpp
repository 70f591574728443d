#pragma once
// A text on a dark plate, so that it reads over a bright sky as over dark leaves.
#include <string>

#include "platform/scene.hpp"
#include "platform/ui/label.hpp"

namespace hs {

// The plate ("NAMEBack") and its label ("NAME") span the same rect of `parent`, given by
// anchors and offsets, drawn at `depth` and above.
Label& plateText(Scene& scene, GameObject& parent, const std::string& name, const char* text,
                 UiVec2 anchorMin, UiVec2 anchorMax, UiVec2 offsetMin, UiVec2 offsetMax,
                 int depth = 3001);

}  // namespace hs
