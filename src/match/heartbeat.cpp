/*
 * Plays a beat whenever the due time has passed, then sets the next due time from the seeker's
 * distance at that moment.
 */
#include "match/heartbeat.hpp"

#include <algorithm>

#include "match/game_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"

namespace hs {

void Heartbeat::update() {
    const GameManager* m = GameManager::Instance.get();
    if (!m || m->thisGameMode != GameManager::gameMode::hide || !GameManager::gameStart) return;
    if (m->distance > range) return;
    auto* source = gameObject().getComponent<AudioSource>();
    const double now = Time::time();
    if (!source || now < nextBeat_) return;
    source->play();
    // Zero means closest: 12.5 m of 25 gives 0.5 and a gap of 0.675 s.
    const float near = std::clamp(m->distance / range, 0.0f, 1.0f);
    nextBeat_ = now + fastest + (slowest - fastest) * near;
}

}  // namespace hs
