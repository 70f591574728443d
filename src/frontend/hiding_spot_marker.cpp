#include "frontend/hiding_spot_marker.hpp"

#include <cmath>
#include <limits>

#include "characters/hiding_spot.hpp"
#include "frontend/edge_hint.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "platform/engine.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/saved_state.hpp"
#include "platform/time.hpp"

namespace hs {

namespace {
constexpr float kBobHeight = 0.6f, kBobPeriod = 1.6f;
// The hider's body, a metre above its feet, is what stands in a spot.
Vec3 bodyOf(const GameObject& character) {
    return character.transform().position() + Vec3{0, 1, 0};
}
}  // namespace

void HidingSpotMarker::start() {
    // Only the tutorial's match: a player who has completed it knows the spots.
    if (keys::Demo.get() == 1) return finish();
    spots_ = findHidingSpots();
}

void HidingSpotMarker::finish() {
    done_ = true;
    if (beacon) beacon->setActive(false);
    if (hint) hint->target.reset();
}

void HidingSpotMarker::update() {
    if (done_) return;
    const GameManager* m = GameManager::Instance.get();
    const Ref<GameObject>& player = GameManager::player;
    if (!m || m->thisGameMode != GameManager::gameMode::hide || !player) return finish();
    const Vec3 body = bodyOf(*player);
    if (standsInsideAny(spots_, body)) return finish();
    if (!chosen_) {
        float best = std::numeric_limits<float>::max();
        for (const Ref<BoxCollider>& spot : spots_) {
            if (!spot) continue;
            const float d = distance(spot->transform().position(), body);
            if (d < best) {
                best = d;
                chosen_ = spot;
            }
        }
        if (!chosen_) return finish();
    }
    const Vec3 at = chosen_->transform().position();
    if (beacon) {
        beacon->setActive(true);
        // A slow bob in real time: the tutorial stops game time while it points at a control.
        const float bob = kBobHeight * std::sin(static_cast<float>(Time::realtimeSinceStartup()) *
                                                2 * kPi / kBobPeriod);
        beacon->transform().setPosition(at + Vec3{0, bob, 0});
    }
    if (hint) hint->target = at;
}

}  // namespace hs
