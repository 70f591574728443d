#include "front_fixture.hpp"
#include "frontend/gui_character_selection.hpp"
#include "frontend/gui_mode_selection.hpp"
#include "online/match_connection.hpp"
#include "platform/animation/animator.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs::test {
namespace {

class Selection : public FrontFixture {
protected:
    // Searches the live scene on each call, because reopening the menu builds a new screen; don't
    // keep the reference across an openMenu.
    GUI_CharacterSelection& selection() { return screen<GUI_CharacterSelection>(); }
    // Past the start-up ad and onto the character selection panel.
    void openSelection() {
        openMenu();
        run(1.2);
        press("CloseAd");
        frames(1);
        press("PlayGameButton");
        run(0.3);
    }
    // Null slots count as not shown. A result of 1 after a step means that the previous figure was
    // switched off.
    int shownDisplays() {
        int n = 0;
        for (auto& c : selection().characters) n += c && c->activeSelf();
        return n;
    }
};

// The rule is strictly more than the price. With coins equal to the price the purchase is refused
// and the balance stays; with price + 1 it goes through and leaves (price + 1) - price = 1.
TEST_F(Selection, BuyingNeedsMoreCoinsThanThePrice) {
    struct Case {
        int extra;
        bool bought;
        int balanceLeft;
    } cases[] = {{0, false, 0}, {1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // This assignment frees the old store while the engine still holds its pointer, so the new
        // one must be handed over before any frame runs.
        saved = SavedState::inMemory();
        engine.setSavedState(saved.get());
        saved->setString("PlayerID", "Tester4242");  // the name entry is done
        saved->setInt("Avatar", 1);
        // openSelection expects a start-up ad to close, and that ad comes only while this flag is
        // false.
        MainMenuGUI::FirstStart = false;
        openSelection();
        press("NextButton");  // index 1, "Girl_1"
        const int price = selection().characterPrices[1];
        ASSERT_GT(price, 0);
        saved->setInt("Coins", price + c.extra);
        press("BuyButton");
        run(0.3);
        EXPECT_EQ(saved->hasKey("Girl_1"), c.bought);
        EXPECT_EQ(saved->getInt("Coins"), c.bought ? c.balanceLeft : price + c.extra);
        EXPECT_EQ(component<SlidePanel>("WarningDialogue")->progress(), c.bought ? 0 : 1);
        EXPECT_EQ(selection().purchasedCharacter->color.a, c.bought ? 1 : 0);
    }
}

// The carousel has indexes 0 to 5, so Next from 5 gives 0 and Previous from 0 gives 5. The
// triggers are read before any frame runs, while they are still pending.
TEST_F(Selection, CarouselWrapsBothWaysAndFiresTheNewCharactersEmote) {
    saved->setInt("Girl_3", 1);
    saved->setInt("SelectedCharacter", 5);
    openSelection();
    EXPECT_EQ(selection().counter, 5);
    press("NextButton");
    EXPECT_EQ(selection().counter, 0);
    EXPECT_EQ(shownDisplays(), 1);
    EXPECT_TRUE(selection().characters[0]->activeSelf());
    EXPECT_TRUE(selection().characterAnimators[0]->consumeTrigger("BoyEmo_1"));
    press("PreviousButton");
    EXPECT_EQ(selection().counter, 5);
    EXPECT_TRUE(selection().characterAnimators[5]->consumeTrigger("GirlEmo_1"));
    EXPECT_EQ(selection().characters[5]->transform().position(),
              selection().characters[0]->transform().position());
}

// Each character by name; an owned one offers only Select, a locked one is shaded with a lock
// and offers Buy with its price, also after paging from one to the other.
TEST_F(Selection, ShowsTheNameAndWhetherTheCharacterIsOwnedOrLocked) {
    saved->setInt("Girl_1", 1);  // index 1 owned, index 2 locked
    openSelection();
    struct Step {
        const char* press;  // then shown:
        const char* name;
        int index;
        bool owned;
    };
    for (const Step& step :
         {Step{nullptr, "Leo", 0, true}, Step{"NextButton", "Maya", 1, true},
          Step{"NextButton", "Kofi", 2, false}, Step{"PreviousButton", "Maya", 1, true}}) {
        SCOPED_TRACE(step.name);
        if (step.press) press(step.press);
        EXPECT_EQ(selection().nameLabel->text, step.name);
        EXPECT_EQ(selection().buyButton->activeSelf(), !step.owned);
        EXPECT_EQ(selection().lockedCover->activeSelf(), !step.owned);
        EXPECT_EQ(selection().priceLabel->text,
                  step.owned ? "" : std::to_string(selection().characterPrices[step.index]));
    }
}

// Index 2 is owned and saved; one step on, index 3 is locked. Confirming it still opens the mode
// screen, but with the carousel back at 0 and the saved 2 untouched, so the counter and the saved
// choice can differ.
TEST_F(Selection, ConfirmingALockedCharacterShowsIndexZeroAndKeepsTheSavedChoice) {
    saved->setInt("Boy_2", 1);
    saved->setInt("SelectedCharacter", 2);
    openSelection();
    press("NextButton");  // index 3, "Girl_2", locked
    EXPECT_EQ(selection().lockedCharacter->color.a, 1);
    EXPECT_EQ(selection().priceLabel->text, std::to_string(selection().characterPrices[3]));
    press("SelectButton");
    run(0.3);
    EXPECT_EQ(selection().counter, 0);
    EXPECT_EQ(saved->getInt("SelectedCharacter"), 2);
    EXPECT_EQ(component<FadePanel>("ModeSelectionPanel")->opacity(), 1);
    EXPECT_EQ(component<FadePanel>("CharacterSelectionPanel")->opacity(), 0);
}

TEST_F(Selection, FirstStartOwnsOnlyTheFreeCharacterAndConfirmsIt) {
    openSelection();
    EXPECT_EQ(saved->getInt("Boy_1"), 1);
    for (const char* key : {"Girl_1", "Boy_2", "Girl_2", "Boy_3", "Girl_3"})
        EXPECT_FALSE(saved->hasKey(key)) << key;
    EXPECT_EQ(selection().purchasedCharacter->color.a, 1);
    press("SelectButton");
    EXPECT_EQ(saved->getInt("SelectedCharacter"), 0);
    // The key check is needed as well: reading 0 alone doesn't show that the choice was stored.
    EXPECT_TRUE(saved->hasKey("SelectedCharacter"));
}

TEST_F(Selection, SkinsOfLockedCharactersAreSavedAndShownOnTheModel) {
    openSelection();
    // Model 05 is carousel index 3, locked on a first start; its skin buttons show with it.
    EXPECT_FALSE(canPress("Character05Skin03"));
    for (int i = 0; i < 3; ++i) press("NextButton");
    press("Character05Skin03");
    // Changing a skin doesn't need ownership. The key and the material carry the model number 05,
    // not the carousel index 3; the skin number 3 appears in both.
    EXPECT_EQ(saved->getInt("Char05ShirtColor"), 3);
    auto* figure = selection().characters[3]->getComponent<FigureRenderer>();
    EXPECT_EQ(figure->material.name, "Character05Material03");
}

class ModeSelection : public FrontFixture {
protected:
    GUI_ModeSelection& mode() { return screen<GUI_ModeSelection>(); }
    void openModeSelection() {
        openMenu();
        run(1.2);
        press("CloseAd");
        frames(1);
        press("PlayGameButton");
        run(0.3);
        press("SelectButton");
        run(0.3);
    }
    // Lets the scene loader's ad load, then closes it as the player would.
    void closeLoadingAd() {
        // Needed after a launch through the loader: the new scene isn't activated while the ad is
        // open.
        run(0.6);
        ASSERT_TRUE(ads.overlayOnScreen());
        press("CloseAd");
        frames(2);
    }
};

// Opening the menu is enough, as the mode screen writes its defaults without its panel being
// opened. hasKey tells a stored 0 from a missing key.
TEST_F(ModeSelection, FirstStartSavesHideAndJungle) {
    openMenu();
    frames(1);
    EXPECT_TRUE(saved->hasKey("GameMode"));
    EXPECT_TRUE(saved->hasKey("Env"));
    EXPECT_EQ(saved->getInt("GameMode"), 0);
    EXPECT_EQ(saved->getInt("Env"), 0);
    EXPECT_EQ(analytics.count("GameMode_Hide"), 1);
    EXPECT_TRUE(mode().mode01Selection->enabled());
    EXPECT_FALSE(mode().mode02Selection->enabled());
    EXPECT_TRUE(mode().env01Selection->enabled());
    EXPECT_TRUE(object("Env_Jungle")->activeSelf());
}

// Each role is described when chosen, the seeker's as well as the hider's.
TEST_F(ModeSelection, DescribesTheChosenRole) {
    openModeSelection();
    for (const char* role : {"SelectGameModeSeek", "SelectGameModeHide", "SelectGameModeSeek"}) {
        SCOPED_TRACE(role);
        press(role);
        run(0.5);
        const bool seek = std::string(role).ends_with("Seek");
        EXPECT_EQ(mode().enemyAIText->text, seek ? mode().seekDescription : mode().hideDescription);
        EXPECT_FALSE(mode().enemyAIText->text.empty());
        EXPECT_EQ(mode().enemyAI->progress(), 1) << "the description's panel is in view";
    }
    EXPECT_NE(mode().seekDescription, mode().hideDescription);
}

// The carousel's figure does not stand behind the mode buttons, and is back with the carousel.
TEST_F(ModeSelection, TheSelectedFigureStaysOnTheCharacterScreen) {
    openModeSelection();
    run(0.5);
    EXPECT_FALSE(object("SelectionCharacters")->activeInHierarchy());
    press("BackToCharacterSelection");
    run(0.5);
    EXPECT_TRUE(object("SelectionCharacters")->activeInHierarchy());
    press("BackToMenuButton");
    run(0.5);
    EXPECT_FALSE(object("SelectionCharacters")->activeInHierarchy());
    EXPECT_TRUE(object("MainMenuCharacters")->activeInHierarchy());
}

// Env 1 selects both the island preview and Scene02, and GameMode 1 the seek event. They are saved
// before the menu opens because the screen picks them up as it starts.
TEST_F(ModeSelection, SavedIslandShowsItsPreviewAndLaunchesScene02) {
    saved->setInt("Env", 1);
    saved->setInt("GameMode", 1);
    openModeSelection();
    EXPECT_TRUE(object("Env_Island")->activeSelf());
    EXPECT_FALSE(object("Env_Jungle")->activeSelf());
    EXPECT_EQ(analytics.count("GameMode_Seek"), 1);
    press("PlayOffline");
    EXPECT_EQ(analytics.count("PlayOffline"), 1);
    closeLoadingAd();
    settleLoad();
    EXPECT_EQ(activeScene(), "Scene02");
    EXPECT_FALSE(GUI_ModeSelection::TutorialNotRequired);
}

// Without the Demo key the online button falls back to the scene loader. The lobby name is saved
// and the status text shown, yet no PlayOnline event is counted, and Scene01 starts with the
// tutorial flag still false.
TEST_F(ModeSelection, QuickOnlineBeforeTheTutorialLoadsAnOfflineMatchWithIt) {
    openModeSelection();
    press("PlayOnline");
    EXPECT_EQ(saved->getString("LobbyName"), "MultiplayerLobby");
    run(0.05);  // the label copies the connection manager's text each frame
    EXPECT_EQ(component<Label>("MultiplayerLabel")->text, "Loading Game: Please Wait. . .");
    EXPECT_EQ(analytics.count("PlayOnline"), 0);
    closeLoadingAd();
    settleLoad();
    EXPECT_EQ(activeScene(), "Scene01");
    EXPECT_FALSE(GUI_ModeSelection::TutorialNotRequired);
}

// With Demo at 1 the online path is taken: the flag turns true, the event is counted and the menu
// stays active, as no connection comes about. Back clears the status text and returns to the mode
// panel.
TEST_F(ModeSelection, QuickOnlineAfterTheTutorialOnlyShowsTheStatusWhileNoServiceAnswers) {
    saved->setInt("Demo", 1);
    openModeSelection();
    press("PlayOnline");
    run(3);
    EXPECT_EQ(activeScene(), "Menu");
    EXPECT_TRUE(GUI_ModeSelection::TutorialNotRequired);
    EXPECT_EQ(analytics.count("PlayOnline"), 1);
    EXPECT_EQ(component<FadePanel>("MultiplayerPanel")->opacity(), 1);
    EXPECT_EQ(component<Label>("MultiplayerLabel")->text, "Loading Game: Please Wait. . .");
    press("MultiplayerBackButton");
    run(0.3);
    EXPECT_EQ(component<Label>("MultiplayerLabel")->text, "");
    EXPECT_EQ(saved->getInt("RoomCreated"), 0);
    EXPECT_EQ(component<FadePanel>("ModeSelectionPanel")->opacity(), 1);
}

TEST_F(ModeSelection, EmptyRoomIdIsPassedOnWithALogLine) {
    openModeSelection();
    press("EnterRoomId");
    run(0.3);
    // An empty id isn't rejected: the lobby name and the tutorial flag are set as for a real one,
    // and a log line records it.
    press("PlayOnlineWithFriend");
    EXPECT_EQ(saved->getString("LobbyName"), "PlayingWithFriend");
    EXPECT_TRUE(GUI_ModeSelection::TutorialNotRequired);
    EXPECT_EQ(mode().PrivateRoomName, "");
    EXPECT_TRUE(logs.contains("empty room id"));
    tapEscape();
    EXPECT_FALSE(object("EnterIdPanel")->activeSelf());
}

// What the mode-selection screen asks of the connection manager, recorded.
class FakeConnection final : public MatchConnection {
public:
    std::vector<std::string> calls;
    bool inRoomNow = false;
    void JoinPublicRoom() override { calls.push_back("JoinPublicRoom"); }
    void CreatePrivateRoomById(const std::string& name) override {
        calls.push_back("CreatePrivateRoomById " + name);
    }
    void JoinPrivateRoomById(const std::string& name) override {
        calls.push_back("JoinPrivateRoomById " + name);
    }
    void ConnectToPhoton() override { calls.push_back("ConnectToPhoton"); }
    bool inRoom() const override { return inRoomNow; }
    void leaveRoom() override { calls.push_back("leaveRoom"); }
    void cancelWaits() override { calls.push_back("cancelWaits"); }
};

// A friends' room is joined when this player's room is marked created, else created; the
// multiplayer panel's back button forgets the room, reconnects and leaves a room it is in.
TEST_F(ModeSelection, FriendsRoomJoinsOrCreatesAndTheBackButtonLeavesIt) {
    openModeSelection();
    engine.destroy(*object("ConnectAndJoinRandom"));
    frames(1);
    FakeConnection* fake = nullptr;
    {
        ConstructionScope scope(engine.activeScene());
        fake = &engine.activeScene().create("FakeConnection").addComponent<FakeConnection>();
    }
    mode().connectionScript = fake;
    for (int created : {1, 0}) {
        SCOPED_TRACE(created);
        fake->calls.clear();
        saved->setInt("RoomCreated", created);
        press("EnterRoomId");
        run(0.3);
        mode().RoomNameInput->setText("jungle7");
        press("PlayOnlineWithFriend");
        EXPECT_EQ(fake->calls,
                  std::vector<std::string>{
                      (created ? "JoinPrivateRoomById jungle7" : "CreatePrivateRoomById jungle7")});
        EXPECT_EQ(saved->getString("LobbyName"), "PlayingWithFriend");
        run(0.3);
        EXPECT_EQ(component<FadePanel>("MultiplayerPanel")->opacity(), 1);
        fake->connectionInformation = "Waiting for your friend";
        fake->inRoomNow = created == 1;
        frames(1);
        EXPECT_EQ(component<Label>("MultiplayerLabel")->text, "Waiting for your friend");
        press("MultiplayerBackButton");
        run(0.3);
        std::vector<std::string> back{"JoinPrivateRoomById jungle7", "cancelWaits",
                                      "ConnectToPhoton"};
        if (!created) back[0] = "CreatePrivateRoomById jungle7";
        if (created) back.push_back("leaveRoom");
        EXPECT_EQ(fake->calls, back);
        EXPECT_EQ(fake->connectionInformation, "");
        EXPECT_EQ(saved->getString("LobbyName"), "");
        EXPECT_EQ(saved->getInt("RoomCreated"), 0);
        EXPECT_FALSE(object("EnterIdPanel")->activeSelf());
        EXPECT_EQ(component<FadePanel>("MultiplayerPanel")->opacity(), 0);
        EXPECT_EQ(component<FadePanel>("ModeSelectionPanel")->opacity(), 1);
    }
    // A refused room: the player is told why and is back on the mode screen.
    press("EnterRoomId");
    run(0.3);
    press("PlayOnlineWithFriend");
    run(0.3);
    fake->refusal = "That room is full";
    frames(1);
    run(0.3);
    EXPECT_EQ(fake->refusal, "");
    EXPECT_EQ(component<FadePanel>("MultiplayerPanel")->opacity(), 0);
    EXPECT_EQ(component<FadePanel>("ModeSelectionPanel")->opacity(), 1);
    EXPECT_EQ(saved->getString("LobbyName"), "");
}

TEST_F(ModeSelection, TheBackKeyReturnsToTheCharacterSelection) {
    openModeSelection();
    tapEscape();
    run(0.3);
    EXPECT_EQ(component<FadePanel>("ModeSelectionPanel")->opacity(), 0);
    EXPECT_EQ(component<FadePanel>("CharacterSelectionPanel")->opacity(), 1);
    tapEscape();  // not on the mode screen any more: nothing of its own happens
    run(0.3);
    EXPECT_EQ(component<FadePanel>("ModeSelectionPanel")->opacity(), 0);
}

TEST_F(ModeSelection, DifficultyOnlyMovesTheHighlight) {
    openModeSelection();
    for (const char* level : {"Low", "Med", "High"}) {
        press(level);
        // Each enabled() adds 0 or 1, so a sum of 1 means exactly one highlight, whichever level
        // was pressed before.
        int enabled = mode().low->enabled() + mode().med->enabled() + mode().high->enabled();
        EXPECT_EQ(enabled, 1) << level;
    }
    EXPECT_TRUE(mode().high->enabled());
}

}  // namespace
}  // namespace hs::test
