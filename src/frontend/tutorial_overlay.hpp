#pragma once
// Builds the tutorial overlay of a gameplay scene: the panel with its three arrows at the
// movement joystick, the camera joystick and the hide button, and the Tutorial behaviour.
// The overlay's object is switched off; the match controller switches it on (TutorialScript).
#include "frontend/tutorial.hpp"
#include "platform/scene.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/widget.hpp"

namespace hs {

// The controls the arrows point at: the movement joystick, the camera joystick and the sit
// button. Each stays drawn while its arrow points at it, though the interface is faded.
struct TutorialLayout {
    Widget* movement = nullptr;
    Widget* lookAround = nullptr;
    Widget* hideButton = nullptr;
};

// Where an arrow pointing down at a control goes: centred just above it.
Rect arrowAbove(const Rect& control);

// `canvas` is the overlay's parent, outside `gameInterface`, which the tutorial fades out
// during its steps.
Tutorial& buildTutorialOverlay(Scene& scene, GameObject& canvas, hs::UIRoot* gameInterface,
                               const TutorialLayout& layout);

}  // namespace hs
