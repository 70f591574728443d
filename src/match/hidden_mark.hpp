#pragma once
// The hider's "Hidden" mark: shown while the player's own character, hiding, stands inside a
// hiding spot's volume, so the player knows the place counts as one.
#include <vector>

#include "platform/behaviour.hpp"

namespace hs {

class BoxCollider;
struct Vec3;

// Whether a character's camera mark at `at` stands inside the hiding spot's volume.
bool standsInside(const BoxCollider& spot, Vec3 at);

class HiddenMark : public Behaviour {
public:
    Ref<GameObject> mark;

    void start() override;
    void update() override;

private:
    std::vector<Ref<BoxCollider>> spots_;
};

}  // namespace hs
