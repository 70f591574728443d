#include "frontend/gui_mode_selection.hpp"

#include <utility>

#include "frontend/panels.hpp"
#include "frontend/scene_loader.hpp"
#include "match/saved_keys.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"

namespace hs {

const ScreenFields& GUI_ModeSelection::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("characterSelectionPanel", &GUI_ModeSelection::characterSelectionPanel);
        f("modeSelectionPanel", &GUI_ModeSelection::modeSelectionPanel);
        f("multiplayerPanel", &GUI_ModeSelection::multiplayerPanel);
        f("multiplayerLabel", &GUI_ModeSelection::multiplayerLabel);
        f("roomDetailLabel", &GUI_ModeSelection::roomDetailLabel);
        f("roomPlayersLabel", &GUI_ModeSelection::roomPlayersLabel);
        f("enemyAI", &GUI_ModeSelection::enemyAI);
        f("enemyAIText", &GUI_ModeSelection::enemyAIText);
        f("low", &GUI_ModeSelection::low);
        f("med", &GUI_ModeSelection::med);
        f("high", &GUI_ModeSelection::high);
        f("env01Selection", &GUI_ModeSelection::env01Selection);
        f("env02Selection", &GUI_ModeSelection::env02Selection);
        f("mode01Selection", &GUI_ModeSelection::mode01Selection);
        f("mode02Selection", &GUI_ModeSelection::mode02Selection);
        f("Env_Jungle", &GUI_ModeSelection::Env_Jungle);
        f("Env_Island", &GUI_ModeSelection::Env_Island);
        f("EnterIdPanel", &GUI_ModeSelection::EnterIdPanel);
        f("RoomNameInput", &GUI_ModeSelection::RoomNameInput);
    });
    return fields;
}

namespace {
constexpr const char* kLoadingStatus = "Loading Game: Please Wait. . .";
}

const char* GUI_ModeSelection::gameplayScene() {
    // Any nonzero value counts as the second environment, the same test that start and update use.
    return keys::Env.get() != 0 ? "Scene02" : "Scene01";
}

GUI_ModeSelection::GUI_ModeSelection() {
    handler("SelectGameModeHide", &GUI_ModeSelection::SelectGameModeHide);
    handler("SelectGameModeSeek", &GUI_ModeSelection::SelectGameModeSeek);
    handler("SelectEnv01", &GUI_ModeSelection::SelectEnv01);
    handler("SelectEnv02", &GUI_ModeSelection::SelectEnv02);
    handler("Low", &GUI_ModeSelection::Low);
    handler("Med", &GUI_ModeSelection::Med);
    handler("High", &GUI_ModeSelection::High);
    handler("BackToCharacterSelection", &GUI_ModeSelection::BackToCharacterSelection);
    handler("PlayOffline", &GUI_ModeSelection::PlayOffline);
    handler("PlayOnline", &GUI_ModeSelection::PlayOnline);
    handler("EnterRoomId", &GUI_ModeSelection::EnterRoomId);
    handler("JoinRoom_Back_btn", &GUI_ModeSelection::JoinRoom_Back_btn);
    handler("PlayOnlineWithFriend", &GUI_ModeSelection::PlayOnlineWithFriend);
    handler("MultiplayerBackButton", &GUI_ModeSelection::MultiplayerBackButton);
}

void GUI_ModeSelection::start() {
    TutorialNotRequired = false;
    // Restoring through the handlers sets pictures, panel and key together, and writes 0 when
    // nothing was saved. It also means that a GameMode analytics event is sent every time this
    // screen starts, not just on a press.
    if (keys::GameMode.saved() && keys::GameMode.get() != 0)
        SelectGameModeSeek();
    else
        SelectGameModeHide();
    if (keys::Env.saved() && keys::Env.get() != 0)
        SelectEnv02();
    else
        SelectEnv01();
}

void GUI_ModeSelection::update() {
    if (connectionScript) {
        if (multiplayerLabel) multiplayerLabel->text = connectionScript->connectionInformation;
        if (roomDetailLabel) roomDetailLabel->text = connectionScript->roomDetail;
        if (roomPlayersLabel) roomPlayersLabel->text = connectionScript->roomPlayers;
        if (!connectionScript->refusal.empty()) takeBackRefused();
    } else {
        connectionScript = findObjectOfType<MatchConnection>();
    }
    if (Input::getKeyDown("Escape") && opacityOf(modeSelectionPanel) >= 1) {
        hidePanel(modeSelectionPanel);
        showPanel(characterSelectionPanel);
    }
    if (Input::getKeyDown("Escape") && EnterIdPanel && EnterIdPanel->activeInHierarchy()) {
        EnterIdPanel->setActive(false);
        showPanel(modeSelectionPanel);
    }
    bool island = keys::Env.get() != 0;
    setActive(Env_Jungle, !island);
    setActive(Env_Island, island);
}

void GUI_ModeSelection::takeBackRefused() {
    // The player reads why and is back where a room can be asked for again.
    Services::device().toast(std::exchange(connectionScript->refusal, std::string()));
    keys::LobbyName.set("");
    setActive(EnterIdPanel, false);
    hidePanel(multiplayerPanel);
    showPanel(modeSelectionPanel);
}

void GUI_ModeSelection::setStatus(const std::string& text) {
    // With a connection object the text must go through it: update overwrites the label from
    // connectionInformation every frame, so text written straight to the label would be lost.
    if (connectionScript) {
        connectionScript->connectionInformation = text;
    } else if (multiplayerLabel) {
        // Until a connection manager is in the scene the label shows the text directly.
        multiplayerLabel->text = text;
    }
}

void GUI_ModeSelection::SelectGameModeHide() {
    Services::analytics().customEvent("GameMode_Hide");
    enableWidget(mode01Selection, true);
    enableWidget(mode02Selection, false);
    showPanel(enemyAI);
    if (enemyAIText) enemyAIText->text = hideDescription;
    keys::GameMode.set(0);
}

void GUI_ModeSelection::SelectGameModeSeek() {
    Services::analytics().customEvent("GameMode_Seek");
    enableWidget(mode01Selection, false);
    enableWidget(mode02Selection, true);
    showPanel(enemyAI);
    if (enemyAIText) enemyAIText->text = seekDescription;
    keys::GameMode.set(1);
}

void GUI_ModeSelection::SelectEnv01() {
    enableWidget(env01Selection, true);
    enableWidget(env02Selection, false);
    keys::Env.set(0);
}

void GUI_ModeSelection::SelectEnv02() {
    enableWidget(env01Selection, false);
    enableWidget(env02Selection, true);
    keys::Env.set(1);
}

// Lights one picture and clears the other two, so callers must pass all three, with the chosen one
// first.
void GUI_ModeSelection::highlight(const Ref<Picture>& on, const Ref<Picture>& off1,
                                  const Ref<Picture>& off2) {
    enableWidget(on, true);
    enableWidget(off1, false);
    enableWidget(off2, false);
}

void GUI_ModeSelection::Low() {
    highlight(low, med, high);
}
void GUI_ModeSelection::Med() {
    highlight(med, low, high);
}
void GUI_ModeSelection::High() {
    highlight(high, low, med);
}

void GUI_ModeSelection::BackToCharacterSelection() {
    hidePanel(modeSelectionPanel);
    showPanel(characterSelectionPanel);
}

void GUI_ModeSelection::PlayOffline() {
    TutorialNotRequired = false;
    Services::analytics().customEvent("PlayOffline");
    SceneLoader::LoadScene(gameplayScene(), true);
}

void GUI_ModeSelection::PlayOnline() {
    // Only a saved value of exactly 1 opens online play; anything else takes the offline branch
    // below.
    if (keys::Demo.get() == 1) {
        TutorialNotRequired = true;
        Services::analytics().customEvent("PlayOnline");
        showPanel(multiplayerPanel);
        setStatus(kLoadingStatus);
        if (connectionScript)
            connectionScript->JoinPublicRoom();
        else
            log::info("No connection manager in the menu scene; online play is not available");
        keys::LobbyName.set("MultiplayerLobby");
    } else {
        // A player who has not finished the tutorial plays it offline first.
        keys::LobbyName.set("MultiplayerLobby");
        TutorialNotRequired = false;
        // The multiplayer panel serves as the waiting screen here too, although the scene being
        // loaded is the offline one.
        showPanel(multiplayerPanel);
        setStatus(kLoadingStatus);
        SceneLoader::LoadScene(gameplayScene(), true);
    }
}

void GUI_ModeSelection::EnterRoomId() {
    setActive(EnterIdPanel, true);
    hidePanel(modeSelectionPanel);
}

void GUI_ModeSelection::JoinRoom_Back_btn() {
    setActive(EnterIdPanel, false);
    showPanel(modeSelectionPanel);
}

void GUI_ModeSelection::PlayOnlineWithFriend() {
    Services::analytics().customEvent("PlayWithFriend");
    keys::LobbyName.set("PlayingWithFriend");
    TutorialNotRequired = true;
    PrivateRoomName = RoomNameInput ? RoomNameInput->text() : std::string();
    // The connection's panel takes the room id's place: one dialog, one Back button.
    setActive(EnterIdPanel, false);
    showPanel(multiplayerPanel);
    if (PrivateRoomName.empty()) log::info("Friends' room requested with an empty room id");
    if (!connectionScript) {
        log::info("No connection manager in the menu scene; online play is not available");
        return;
    }
    if (keys::RoomCreated.get() == 1)
        connectionScript->JoinPrivateRoomById(PrivateRoomName);
    else
        connectionScript->CreatePrivateRoomById(PrivateRoomName);
}

void GUI_ModeSelection::MultiplayerBackButton() {
    setStatus("");
    keys::LobbyName.set("");
    keys::RoomCreated.set(0);
    if (connectionScript) {
        // Backing out ends the room's waits: none of them fires later in another room.
        connectionScript->cancelWaits();
        connectionScript->ConnectToPhoton();
    }
    setActive(EnterIdPanel, false);
    showPanel(modeSelectionPanel);
    hidePanel(multiplayerPanel);
    if (connectionScript && connectionScript->inRoom()) connectionScript->leaveRoom();
}

void GUI_ModeSelection::requiredReferences(RequiredReferences& r) const {
    screenFields().require(*this, r);
}

}  // namespace hs
