#include "platform/ui/panel_animation.hpp"

#include <algorithm>
#include <vector>

#include "platform/object.hpp"
#include "platform/time.hpp"

namespace hs {

namespace {
// Every panel alive; panels are made and destroyed on the main thread.
std::vector<PanelAnimation*>& panels() {
    static std::vector<PanelAnimation*> all;
    return all;
}
long long lastAsked = 0;

bool otherModalInView(const PanelAnimation& self) {
    return std::any_of(panels().begin(), panels().end(),
                       [&](const PanelAnimation* p) { return p != &self && p->modalInView(); });
}
}  // namespace

PanelAnimation::PanelAnimation(float initial) : value_(initial), target_(initial) {
    panels().push_back(this);
}

PanelAnimation::~PanelAnimation() {
    std::erase(panels(), this);
}

bool PanelAnimation::modalInView() const {
    // One on its way out is being replaced: the next may come in meanwhile.
    return modal && !waiting_ && enabled() && target_ > 0 && gameObject().activeInHierarchy() &&
           !gameObject().destroyPending();
}

void PanelAnimation::playForward() {
    if (modal && !modalInView() && otherModalInView(*this)) {
        waiting_ = true;
        askedAt_ = ++lastAsked;
        return;
    }
    target_ = 1;
    playedForward();
}

void PanelAnimation::releaseWaiting() {
    PanelAnimation* next = nullptr;
    for (PanelAnimation* p : panels())
        if (p->waiting_ && (!next || p->askedAt_ < next->askedAt_)) next = p;
    if (!next || otherModalInView(*next)) return;
    next->waiting_ = false;
    next->playForward();
}

void PanelAnimation::jumpTo(float value) {
    value_ = target_ = clamp01(value);
    valueChanged();
}

void PanelAnimation::update() {
    if (!isAnimating()) return;
    float step = duration > 0 ? Time::unscaledDeltaTime() / duration : 1;
    // Stops exactly on the target, which isAnimating() compares for equality.
    value_ = value_ < target_ ? std::min(target_, value_ + step) : std::max(target_, value_ - step);
    valueChanged();
}

}  // namespace hs
