#include "match/character_highlight.hpp"

#include <algorithm>
#include <cmath>

#include "characters/player_movement.hpp"
#include "match/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

namespace {
void look(GameObject& character, Color outline, Color glow) {
    if (auto* figure = character.getComponent<FigureRenderer>()) {
        figure->outline = outline;
        figure->glow = glow;
    }
}
}  // namespace

void CharacterHighlight::flash(std::vector<GameObject*> characters, double seconds) {
    flashed_.clear();
    for (GameObject* c : characters)
        if (c) flashed_.emplace_back(*c);
    flashStart_ = Time::unscaledTime();
    flashEnds_ = flashStart_ + seconds;
}

void CharacterHighlight::update() {
    const double now = Time::unscaledTime();
    const bool flashing = now < flashEnds_;
    // A glow that pulses a few times and dies away over the highlight.
    const float left =
        flashing ? static_cast<float>((flashEnds_ - now) / (flashEnds_ - flashStart_)) : 0.0f;
    const float pulse =
        0.5f + 0.5f * std::cos(static_cast<float>(now - flashStart_) * 2 * kPi * 2.5f);
    Color glow = flashColor;
    glow.a = 0.45f * left * pulse;
    for (const Ref<GameObject>& c : flashed_)
        if (c) look(*c, flashing ? flashColor : Color::clear(), flashing ? glow : Color::clear());
    if (!flashing) flashed_.clear();
    // A caught hider is out: its character stays greyed for the rest of the match.
    for (GameObject* c : findGameObjectsWithTag("NPC")) {
        auto* movement = c->getComponent<PlayerMovement>();
        const bool isFlashed = std::any_of(flashed_.begin(), flashed_.end(),
                                           [&](const Ref<GameObject>& f) { return f.get() == c; });
        if (movement && movement->out && !isFlashed) look(*c, Color::clear(), outColor);
    }

    GameObject* me = GameManager::player.get();
    const bool meFlashed = std::any_of(flashed_.begin(), flashed_.end(),
                                       [&](const Ref<GameObject>& c) { return c.get() == me; });
    if (me && !meFlashed) look(*me, own, Color::clear());
}

}  // namespace hs
