#pragma once
// Mode selection: role, environment and difficulty, then an offline match through the scene
// loader or an online one through the connection manager.
#include <string>

#include "online/match_connection.hpp"
#include "platform/behaviour.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/screen_fields.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs {

class GUI_ModeSelection : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    // The next match must not show the tutorial overlay; read by the match controller.
    static inline bool TutorialNotRequired = false;

    Ref<FadePanel> characterSelectionPanel;
    Ref<FadePanel> modeSelectionPanel;
    Ref<FadePanel> multiplayerPanel;
    Ref<Label> multiplayerLabel;
    // The waiting panel's room line and who is in the room (friends' rooms); may be empty.
    Ref<Label> roomDetailLabel;
    Ref<Label> roomPlayersLabel;
    Ref<SlidePanel> enemyAI;
    // The chosen role's description on the enemyAI panel, from the menu file.
    Ref<Label> enemyAIText;
    std::string hideDescription, seekDescription;
    Ref<Picture> low, med, high;
    Ref<Picture> env01Selection, env02Selection;
    Ref<Picture> mode01Selection, mode02Selection;
    Ref<MatchConnection> connectionScript;
    Ref<GameObject> Env_Jungle;
    Ref<GameObject> Env_Island;
    Ref<GameObject> EnterIdPanel;
    Ref<InputField> RoomNameInput;
    std::string PrivateRoomName;

    GUI_ModeSelection();
    void start() override;
    void update() override;
    void requiredReferences(RequiredReferences& required) const override;

    void SelectGameModeHide();
    void SelectGameModeSeek();
    void SelectEnv01();
    void SelectEnv02();
    void Low();
    void Med();
    void High();
    void BackToCharacterSelection();
    void PlayOffline();
    void PlayOnline();
    void EnterRoomId();
    void JoinRoom_Back_btn();
    void PlayOnlineWithFriend();
    void MultiplayerBackButton();

    // "Scene01" for "Env" 0, "Scene02" otherwise.
    static const char* gameplayScene();

private:
    void takeBackRefused();
    void setStatus(const std::string& text);
    void highlight(const Ref<Picture>& on, const Ref<Picture>& off1, const Ref<Picture>& off2);
};

}  // namespace hs
