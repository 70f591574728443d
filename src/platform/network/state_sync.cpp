/*
 * Turns owned objects into State messages in due(), and messages handed to received() into timed
 * samples that apply() blends onto the copies. Sender timestamps move onto the local clock on
 * arrival, so the sample queues compare directly with the time passed to apply(). Messages for an
 * id without a registered copy are ignored, and entries whose object was destroyed drop out during
 * later due() and apply() calls.
 */
#include "platform/network/state_sync.hpp"

#include <algorithm>
#include <cmath>

#include "platform/animation/animator.hpp"

namespace hs {

namespace {

// The animator's bool parameters, in name order: both ends hold the same template, so the
// order is the same on both.
template <typename F>
void forEachBool(Animator& animator, F f) {
    // Counts bools only: for parameters float A, bool B, bool C, B gets index 0 and C index 1.
    std::size_t i = 0;
    for (const auto& [name, parameter] : animator.parameters())
        if (parameter.kind == Animator::Kind::Bool && i < protocol::kMaxAnimatorBools)
            f(name, parameter, i++);
}

}  // namespace

void StateSync::clear() {
    owned_.clear();
    remote_.clear();
}

std::vector<protocol::State> StateSync::due(double now) {
    std::vector<protocol::State> out;
    if (now < nextSend_) return out;
    // Stepping from the planned time, not from now, holds the average rate over uneven frames: at
    // 20 per second, an update planned for 1.00 but sent at 1.02 puts the next at 1.05. After a
    // long stall now wins, which avoids a burst.
    nextSend_ = std::max(nextSend_ + 1 / settings_.sendsPerSecond, now);
    std::erase_if(owned_, [](const Ref<NetworkIdentity>& r) { return !r; });
    for (const Ref<NetworkIdentity>& ref : owned_) {
        GameObject& object = ref->gameObject();
        Vec3 p = object.transform().position();
        Quat q = object.transform().rotation();
        protocol::State state{ref->viewId,
                              static_cast<std::uint32_t>(std::llround(now * 1000)),
                              {p.x, p.y, p.z},
                              {q.x, q.y, q.z, q.w},
                              0,
                              0};
        if (auto* animator = object.getComponent<Animator>())
            forEachBool(*animator,
                        [&](const std::string&, const Animator::Parameter& param, std::size_t i) {
                            state.animatorBoolCount = static_cast<std::uint8_t>(i + 1);
                            if (param.value) state.animatorBools |= 1u << i;
                        });
        out.push_back(state);
    }
    return out;
}

void StateSync::received(const protocol::State& state, double now) {
    auto it = remote_.find(state.viewId);
    if (it == remote_.end()) return;  // not created here (yet), or already gone
    Remote& r = it->second;
    double sent = state.timeMs / 1000.0;
    // The smallest difference wins: sent 10.00, arrived 50.00 gives offset 40.00; the next, sent
    // 10.05 and arrived 50.13, differs by 40.08, so the offset stays and its sample is timed
    // 50.05.
    if (!r.hasOffset || now - sent < r.offset) {
        r.offset = now - sent;
        r.hasOffset = true;
    }
    double time = sent + r.offset;
    // Strictly rising times also keep b.time - a.time above zero in apply().
    if (!r.samples.empty() && time <= r.samples.back().time) return;  // older than the newest
    r.samples.push_back({time,
                         {state.position.x, state.position.y, state.position.z},
                         {state.rotation.x, state.rotation.y, state.rotation.z, state.rotation.w},
                         state.animatorBools});
}

void StateSync::apply(double now) {
    double drawn = now - settings_.delaySeconds;
    for (auto it = remote_.begin(); it != remote_.end();) {
        Remote& r = it->second;
        if (!r.identity) {
            it = remote_.erase(it);
            continue;
        }
        ++it;
        // Keep one sample at or before the drawn moment and everything after it.
        while (r.samples.size() > 1 && r.samples[1].time <= drawn) r.samples.pop_front();
        if (r.samples.empty()) continue;
        const Sample& a = r.samples.front();
        Vec3 position = a.position;
        Quat rotation = a.rotation;
        // The trimming above leaves samples[1] later than drawn, so t lies between 0 and 1:
        // samples at 2.00 and 2.05 with drawn 2.02 give 0.4. Otherwise the copy holds the front
        // pose.
        if (r.samples.size() > 1 && drawn > a.time) {
            const Sample& b = r.samples[1];
            float t = static_cast<float>((drawn - a.time) / (b.time - a.time));
            position = lerp(a.position, b.position, t);
            rotation = slerp(a.rotation, b.rotation, t);
        }
        GameObject& object = r.identity->gameObject();
        object.transform().setPositionAndRotation(position, rotation);
        applyBools(object, r, a.bools);
    }
}

void StateSync::applyBools(GameObject& object, Remote& remote, std::uint32_t bools) {
    // appliedAny lets the first sample through even when its bools equal the initial 0, since the
    // animator may start with other values.
    if (remote.appliedAny && bools == remote.appliedBools) return;
    remote.appliedBools = bools;
    remote.appliedAny = true;
    if (auto* animator = object.getComponent<Animator>()) {
        // Changes are collected first so that setBool does not run while parameters() is being
        // walked.
        std::vector<std::pair<std::string, bool>> changes;
        forEachBool(*animator,
                    [&](const std::string& name, const Animator::Parameter& param, std::size_t i) {
                        bool value = (bools >> i) & 1u;
                        if (param.value != value) changes.emplace_back(name, value);
                    });
        for (const auto& [name, value] : changes) animator->setBool(name, value);
    }
}

}  // namespace hs
