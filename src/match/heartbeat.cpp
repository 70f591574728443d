#include "match/heartbeat.hpp"

#include <algorithm>

#include "match/game_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {
constexpr float kDimmedHeart = 0.35f, kTrendStep = 0.5f;  // alpha, metres

// Seeker to the nearest hider: online the seeker meters every hider of the room.
float nearestHider(const GameManager& m) {
    float d = m.distance;
    const std::size_t hiders = m.All_Npc_Agents.size();
    if (hiders >= 2) d = std::min(d, m.distance02);
    if (hiders >= 3) d = std::min(d, m.distance03);
    return d;
}
}  // namespace

std::string Heartbeat::trendText(float before, float now) {
    if (now < before - kTrendStep) return "Warmer";
    if (now > before + kTrendStep) return "Colder";
    return {};
}

void Heartbeat::showCue(bool on, bool seeker, float distance) {
    if (cue && cue->activeSelf() != on) cue->setActive(on);
    if (!on) {
        trendFrom_ = -1;
        return;
    }
    const double now = Time::time();
    if (trend && !seeker) {
        trend->text = "Seeker near";
    } else if (trend && now >= nextTrend_) {
        if (trendFrom_ >= 0)
            if (std::string t = trendText(trendFrom_, distance); !t.empty()) trend->text = t;
        trendFrom_ = distance;
        nextTrend_ = now + trendEvery;
    }
    // The heart fades from its beat back to dim.
    if (pulse) pulse->color.a = std::max(kDimmedHeart, pulse->color.a - 2 * Time::deltaTime());
}

void Heartbeat::update() {
    const GameManager* m = GameManager::Instance.get();
    if (!m || !GameManager::gameStart) return showCue(false, false, 0);
    const bool seeker = m->thisGameMode == GameManager::gameMode::seek;
    const float range = seeker ? seekerRange : hiderRange;
    const float distance = seeker ? nearestHider(*m) : m->distance;
    if (distance > range) return showCue(false, seeker, distance);
    showCue(true, seeker, distance);
    const double now = Time::time();
    if (now < nextBeat_) return;
    if (auto* source = gameObject().getComponent<AudioSource>()) source->play();
    if (pulse) pulse->color.a = 1;
    const float near = std::clamp(distance / range, 0.0f, 1.0f);
    nextBeat_ = now + fastest + (slowest - fastest) * near;
}

}  // namespace hs
