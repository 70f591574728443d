#pragma once
// Builds the tutorial overlay of a gameplay scene: the panel with its three arrows at the
// movement joystick, the camera joystick and the hide button, and the Tutorial behaviour.
// The overlay's object is switched off; the match controller switches it on (TutorialScript).
#include "frontend/tutorial.hpp"
#include "platform/scene.hpp"
#include "platform/ui/geometry.hpp"

namespace hs {

struct TutorialLayout {
    Rect movementArrow{160, 260, 260, 360};    // above the movement joystick
    Rect lookAroundArrow{860, 260, 960, 360};  // above the camera joystick
    Rect hideButtonArrow{1060, 420, 1160, 520};
};

// `canvas` is the overlay's parent, outside `gameInterface`, which the tutorial fades out
// during its steps.
Tutorial& buildTutorialOverlay(Scene& scene, GameObject& canvas, hs::UIRoot* gameInterface,
                               const TutorialLayout& layout = {});

}  // namespace hs
