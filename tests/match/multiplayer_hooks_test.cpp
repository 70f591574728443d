#include <gtest/gtest.h>

#include "characters/player_movement.hpp"
#include "match_fixture.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/animation/animator.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "support/scripted_room.hpp"

namespace hs {
namespace {

// Online every client decides its own outcome from the "MultiplayerGameEnd" calls it gets.
class OnlineMatch : public test::MatchFixture {
protected:
    test::ScriptedRoom room;

    GameManager& join(int players, bool master) {
        room.players = players;
        room.master = master;
        room.localActor = master ? 1 : 2;
        MultiplayerClient::setCurrent(&room);
        ConnectAndJoinRandom::MultiplayerGame = true;
        store->setString("LobbyName", "PlayingWithFriend");
        GameManager& m = play(0);
        frames(1);
        return m;
    }
    // The seeker's boo on the hider owned by `hider`.
    void catchHider(GameManager& m, int hider) {
        PlayerMovement::NPC_Id = hider;
        PlayerMovement::Player_Id = room.localActor;
        m.foundNPC = true;  // each catch begins with a contact of its own
        frames(1);
        m.BooButton();
        frames(1);
    }
    // A "MultiplayerGameEnd" from the player `sender`, then a frame.
    void endCallFrom(GameManager& m, int sender) {
        deliverRpc(*m.gameObject().getComponent<NetworkIdentity>(), "MultiplayerGameEnd", {},
                   sender);
        frames(1);
    }
    void TearDown() override {
        ConnectAndJoinRandom::MultiplayerGame = false;
        MultiplayerClient::setCurrent(nullptr);
    }
};

TEST_F(OnlineMatch, MasterSeeksWithoutSkipRestartOrPause) {
    GameManager& seeker = join(2, true);
    EXPECT_EQ(seeker.thisGameMode, GameManager::gameMode::seek);
    EXPECT_FALSE(seeker.skipButton->activeSelf());
    EXPECT_FALSE(seeker.PauseButton->activeSelf());
    for (GameObject* b : seeker.restartButtons) EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(GameManager::player->name, "Character01(Clone)");
    // Two players less the one seeker leave one hider.
    EXPECT_EQ(store->getInt("Player_Left"), 1);
}

TEST_F(OnlineMatch, HiderCreatesItsCharacterAndSendsSpawnMultiplayerBuffered) {
    store->setInt("SelectedCharacter", 5);
    GameManager& hider = join(2, false);
    EXPECT_EQ(hider.thisGameMode, GameManager::gameMode::hide);
    ASSERT_TRUE(GameManager::npc_agent);
    // The saved index counts from 0 and the names from 1: index 5 gives Ene06.
    EXPECT_EQ(GameManager::npc_agent->name, "Ene06(Clone)");
    ASSERT_FALSE(room.calls.empty());
    EXPECT_EQ(room.calls.front().method, "SpawnMultiplayer");
    EXPECT_EQ(room.calls.front().target, RpcTarget::AllBuffered);
    frames(70);  // one second after the call the clocks are the online ones
    EXPECT_NEAR(hider.seekTimer, 180, 0.1f);
}

TEST_F(OnlineMatch, TwoPlayersTheFirstCatchWinsForTheSeeker) {
    GameManager& seeker = join(2, true);
    seeker.hideTimer = 0;  // the seeking phase runs
    frames(1);
    catchHider(seeker, 2);
    EXPECT_EQ(store->getInt("BooCounter"), 1);
    EXPECT_TRUE(seeker.once);
    EXPECT_FALSE(seeker.gameOver);
    EXPECT_EQ(seeker.PlayerRemaining_text->text, "Hiders Left: 0");
    // The seeker's clock and character stand still through the end wait.
    const float left = seeker.seekTimer;
    frames(90);
    EXPECT_EQ(seeker.seekTimer, left);
    EXPECT_FALSE(GameManager::gameStart);
    EXPECT_FALSE(seeker.isPlayerControllable);
}

TEST_F(OnlineMatch, FourPlayersTheSeekerWinsWithTheThirdCatch) {
    GameManager& seeker = join(4, true);
    frames(20);  // the hiders-left text appears after 0.2 s
    EXPECT_EQ(seeker.PlayerRemaining_text->text, "Hiders Left: 3");
    GameManager::gameStart = true;
    // The master is actor 1, so the hiders are actors 2, 3 and 4. Two catches take the count from
    // 3 to 1 and must not end the match yet.
    for (int hider = 2; hider <= 3; ++hider) {
        catchHider(seeker, hider);
        EXPECT_FALSE(seeker.once) << hider;
    }
    EXPECT_EQ(seeker.PlayerRemaining_text->text, "Hiders Left: 1");
    catchHider(seeker, 4);
    EXPECT_TRUE(seeker.once);
    EXPECT_FALSE(seeker.gameOver);
}

TEST_F(OnlineMatch, TheSeekersCallEndsTheMatchOfTheHiderItCaught) {
    GameManager& hider = join(2, false);
    endCallFrom(hider, 1);
    EXPECT_TRUE(hider.gameOver);
    EXPECT_TRUE(hider.once);
}

// One rule for the room: whoever's "MultiplayerGameEnd" tells a client that the seek clock
// ran out, every hider not caught wins and the seeker loses.
struct ClockOut {
    const char* name;
    int localActor;  // 1 seeks
    int catchesBefore;
    bool win;
};
void PrintTo(const ClockOut& c, std::ostream* os) {
    *os << c.name;
}
class RoomClock : public OnlineMatch, public ::testing::WithParamInterface<ClockOut> {};

TEST_P(RoomClock, AnotherHidersClockOutDecidesForTheWholeRoom) {
    const ClockOut& c = GetParam();
    room.actors = {1, 2, 3};
    GameManager& m = join(3, c.localActor == 1);
    GameManager::gameStart = true;
    for (int i = 0; i < c.catchesBefore; ++i) catchHider(m, 2);
    endCallFrom(m, 3);
    EXPECT_TRUE(m.once);
    EXPECT_EQ(m.gameOver, !c.win);
    EXPECT_EQ(store->getInt("GamesWon"), c.win ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RoomClock,
                         ::testing::Values(ClockOut{"TheOtherHiderWins", 2, 0, true},
                                           ClockOut{"TheSeekerLoses", 1, 0, false},
                                           ClockOut{"TheSeekerLosesAfterOneCatch", 1, 1, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(OnlineMatch, ASecondBooOnTheSameHiderCountsNothing) {
    room.actors = {1, 2, 3};
    GameManager& seeker = join(3, true);
    GameManager::gameStart = true;
    catchHider(seeker, 2);
    const std::size_t sent = room.calls.size();
    catchHider(seeker, 2);
    EXPECT_EQ(room.calls.size(), sent) << "the second boo sends nothing";
    EXPECT_EQ(store->getInt("BooCounter"), 1);
    EXPECT_FALSE(seeker.once);
    catchHider(seeker, 3);
    EXPECT_TRUE(seeker.once);
    EXPECT_FALSE(seeker.gameOver);
    EXPECT_EQ(seeker.PlayerRemaining_text->text, "Hiders Left: 0");
}

TEST_F(OnlineMatch, ACaughtHiderWhoLeavesDoesNotLowerTheSeekersTarget) {
    room.actors = {1, 2, 3, 4};
    GameManager& seeker = join(4, true);
    GameManager::gameStart = true;
    catchHider(seeker, 2);
    room.actors = {1, 3, 4};
    frames(2);
    EXPECT_FALSE(seeker.once);
    EXPECT_EQ(store->getInt("Player_Left"), 2);
    // An uncaught hider who leaves drops from the hiders left; the last one still counts.
    room.actors = {1, 4};
    frames(2);
    EXPECT_EQ(seeker.PlayerRemaining_text->text, "Hiders Left: 1");
    EXPECT_FALSE(seeker.once);
    catchHider(seeker, 4);
    EXPECT_TRUE(seeker.once);
    EXPECT_FALSE(seeker.gameOver);
}

TEST_F(OnlineMatch, TheSeekerLeavingIsAWinForEveryHiderNotCaught) {
    room.actors = {1, 2, 3};
    GameManager& hider = join(3, false);
    room.actors = {2, 3};
    frames(1);
    EXPECT_TRUE(hider.once);
    EXPECT_FALSE(hider.gameOver);
}

TEST_F(OnlineMatch, ACaughtHiderKeepsItsLossWhenTheSeekerLeaves) {
    room.actors = {1, 2, 3};
    GameManager& hider = join(3, false);
    endCallFrom(hider, 1);
    room.actors = {2, 3};
    endCallFrom(hider, 3);
    frames(5);
    EXPECT_TRUE(hider.gameOver);
    EXPECT_FALSE(hider.levelComplete);
    EXPECT_EQ(store->getInt("GamesLost"), 1);
    EXPECT_EQ(store->getInt("GamesWon"), 0);
}

TEST_F(OnlineMatch, TheHidersClockOutCallIsRepeatedAtABoundedRateWhateverTheFrameRate) {
    GameManager& hider = join(2, false);
    frames(70);  // the online clocks are set
    room.clearLog();
    hider.seekTimer = 0.01f;
    GameManager::gameStart = true;
    frames(2000, 1.0 / 1000);  // two seconds at a thousand frames a second
    int calls = 0;
    for (const auto& call : room.calls) calls += call.method == "MultiplayerGameEnd";
    EXPECT_GE(calls, 2);
    EXPECT_LE(calls, 10);
    EXPECT_TRUE(hider.once);
    EXPECT_FALSE(hider.gameOver);
}

TEST_F(OnlineMatch, AHiderSitsDownItsOwnCharacterWhenAnotherHidersIsFoundFirst) {
    room.actors = {1, 2, 3};
    join(3, false);
    GameObject* own = GameManager::npc_agent.get();
    ASSERT_TRUE(own);
    GameObject* other = test::ScriptedRoom::copyOwnedBy(3, "Ene01");
    ASSERT_TRUE(other);
    GameManager::npc_agent = other;  // the first "NPC" the scene search returned
    GameManager::Instance->SitStandButton();
    EXPECT_TRUE(own->getComponent<Animator>()->getBool("crouch"));
    EXPECT_FALSE(other->getComponent<Animator>()->getBool("crouch"));
}

TEST_F(OnlineMatch, AloneInTheRoomWinsAndOutsideARoomGoesToTheMenu) {
    GameManager& seeker = join(2, true);
    room.players = 1;
    frames(1);
    EXPECT_TRUE(seeker.once);
    EXPECT_FALSE(seeker.gameOver);
    // The match is already won here; losing the room still loads scene 0.
    room.joined = false;
    frames(1);
    EXPECT_EQ(SceneManager::activeScene().buildIndex(), 0);
}

}  // namespace
}  // namespace hs
