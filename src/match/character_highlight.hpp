#pragma once
// Keeps the characters readable: the player's own character is outlined through whatever
// stands in front of it (a thicket, a hut's wall), and a catch lights up both characters for
// a moment, and a caught hider stays greyed. Only looks; the camera and the rules are left alone.
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/color.hpp"

namespace hs {

class CharacterHighlight : public Behaviour {
public:
    Color own{1, 1, 1, 0.95f};                  // the player's outline
    Color flashColor{1, 0.8f, 0.15f, 1};        // outline and glow of a highlight
    Color outColor{0.35f, 0.35f, 0.38f, 0.7f};  // the glow of a caught hider, who is out

    // Lights up these characters for `seconds` of real time.
    void flash(std::vector<GameObject*> characters, double seconds);
    void update() override;

private:
    std::vector<Ref<GameObject>> flashed_;
    double flashStart_ = 0, flashEnds_ = 0;
};

}  // namespace hs
