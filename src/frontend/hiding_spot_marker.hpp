#pragma once
// The first match shows a hider where to hide: a beacon over the hiding spot nearest the
// player's character, and a chevron at the screen's edge while the beacon is out of view.
// Both go away for good once the character stands inside a hiding spot.
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"

namespace hs {

class BoxCollider;
class EdgeHint;

class HidingSpotMarker : public Behaviour {
public:
    Ref<GameObject> beacon;  // a scene object, placed over the chosen spot
    Ref<EdgeHint> hint;

    void start() override;
    void update() override;

    // The spot the beacon stands over, once chosen.
    const BoxCollider* chosen() const { return chosen_.get(); }

private:
    std::vector<Ref<BoxCollider>> spots_;
    Ref<BoxCollider> chosen_;
    bool done_ = false;
    void finish();
};

}  // namespace hs
