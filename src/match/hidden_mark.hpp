#pragma once
// The hider's "Hidden" mark: shown while the player's own character, hiding, stands inside a
// hiding spot's volume, so the player knows the place counts as one.
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class BoxCollider;

class HiddenMark : public Behaviour {
public:
    Ref<GameObject> mark;

    void start() override;
    void update() override;
    // The widgets a layout file binds.
    static const ScreenFields& screenFields();

private:
    std::vector<Ref<BoxCollider>> spots_;
};

}  // namespace hs
