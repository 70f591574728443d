#pragma once
// One row of the friends grid: a friend's picture, name and live status, and the challenge
// button, usable only while the friend is "Online".
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/color.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class FirebaseHandler;
class Label;
class Picture;
class Button;

class GUI_FriendDetails : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    int friendIndex = 0;
    Label* playerNameLabel = nullptr;
    Label* playerOnlineStatusLabel = nullptr;
    Picture* playerStatusSprite = nullptr;
    Picture* playerProfileImage = nullptr;
    Picture* challengeButton = nullptr;
    Button* buttonCollider = nullptr;  // the challenge button's tap area
    std::vector<Color> colors;         // online, offline, anything else
    // The challenge button's colour when it can be tapped and when not; the opacity is set
    // over it (1 and 0.75). Empty: the button's own colour stays.
    std::vector<Color> challengeColors;
    std::string current_status;

    GUI_FriendDetails();
    void start() override;
    void update() override;

    void CheckOnlineStatus();
    void ChallengeButtonClick();

private:
    Sequence PopulateData();
    Sequence SetImage(std::string url);
    bool _dataPopulated = false;
    Ref<FirebaseHandler> _fbScript;
};

}  // namespace hs
