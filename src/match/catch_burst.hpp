#pragma once
// What a catch looks and sounds like: the moment the hider is caught (the hider's loss, the
// seeker's boo), a gold burst rises at the caught character with a short stinger, both
// characters light up, a caught player is told who found them and a seeker whom it found;
// those banners give way to the end panel. It only watches the match controller's outcome;
// the rules stay there.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class CharacterHighlight;
class GameManager;
class FadePanel;
class Label;

// The character nearest `caught` other than itself: the one that has just been touching it
// (online the seeker is another player's copy, so this holds there too), or null.
GameObject* nearestOtherCharacter(const GameObject& caught);

class CatchBurst : public Behaviour {
public:
    float seconds = 2;                        // real time the burst and the highlight last
    CharacterHighlight* highlight = nullptr;  // may be empty
    Label* foundBy = nullptr;                 // beside the caught message; may be empty
    FadePanel* foundPanel = nullptr;          // the seeker's "You found NAME!"; may be empty
    Label* foundText = nullptr;

    void update() override;
    // The widgets a layout file binds.
    static const ScreenFields& screenFields();

private:
    void onlineCatches(const GameManager& m);
    static GameObject* characterOf(int actor);  // the hider character of that player
    // The burst, the highlight and the banner of one catch; `otherName` names the other side.
    void announce(GameObject& caught, GameObject* finder, bool hiding,
                  const std::string& otherName);

    bool fired_ = false;
    std::size_t catchesShown_ = 0;
    double foundPanelHides_ = 0;
    Ref<GameObject> burst_;
    double endsAt_ = 0;
};

}  // namespace hs
