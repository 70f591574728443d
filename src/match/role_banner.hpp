#pragma once
// Online, each player is told its role by name as the match starts: the seeker that it counts
// to the hide clock's end, every hider who is seeking. Offline the titles stay as laid out.
#include "platform/behaviour.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class Label;

class RoleBanner : public Behaviour {
public:
    Label* hideTitle = nullptr;  // on the hider's hiding panel
    Label* waitTitle = nullptr;  // on the seeker's hiding panel

    void start() override;
    static const ScreenFields& screenFields();
};

}  // namespace hs
