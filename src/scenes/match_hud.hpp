#pragma once
// The interface of a gameplay scene: clocks, distance meters, the boo meter, the hiding,
// pause, loss and win panels, the free-coin offer, the sit/stand, skip, pause and sound
// buttons and the two joysticks, each bound to the match controller's handler.
#include "platform/scene.hpp"

namespace hs {

class GameManager;

// Builds the widgets of assets/screens/hud.json, binds them to the controller, and returns
// the interface's root.
GameObject& buildMatchHud(Scene& scene, GameManager& match);

}  // namespace hs
