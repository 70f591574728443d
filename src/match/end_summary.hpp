#pragma once
// What the end panels say beyond "You won!" and "You lost": why the match was decided (the
// time ran out, who found whom), how long the hider stayed hidden or the seek took, and what
// the coins of a win are for. It watches the match controller and writes the labels once
// the match is decided; the rules and the payment stay there.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class Label;

class EndSummary : public Behaviour {
public:
    Label* failedReason = nullptr;  // on the loss panel
    Label* failedTime = nullptr;
    Label* failedCoins = nullptr;
    Label* completeReason = nullptr;  // on the win panel
    Label* completeTime = nullptr;
    Label* completeCoins = nullptr;  // under the amount

    void update() override;
    // The labels a layout file binds.
    static const ScreenFields& screenFields();

    // "500 for the win + 37 for the seconds left", from the coins of a win.
    static std::string coinsReason(int coins);

private:
    float seekSeconds_ = 0;  // of the seeking phase so far
    bool written_ = false, paid_ = false;
    void write();
};

}  // namespace hs
