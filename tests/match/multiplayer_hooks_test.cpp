/*
 * Plays online matches against a scripted room instead of a relay. join() sets the room and the
 * online flags and then starts the match; the tests step it by frames, catch hiders with
 * catchHider(), change the room under it or call the end of the match directly. The outcome is
 * read from two fields of the manager: `once` with `gameOver` false is a win, both true is a loss.
 */
#include <gtest/gtest.h>

#include "characters/player_movement.hpp"
#include "match_fixture.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "support/scripted_room.hpp"

namespace hs {
namespace {

// Online every client decides its own outcome from the "MultiplayerGameEnd" calls it gets.
class OnlineMatch : public test::MatchFixture {
protected:
    test::ScriptedRoom room;

    // The master is actor 1 and seeks, any other client is actor 2 and hides. The room and the
    // flags must be set before play(0), so that the match already finds them when it starts.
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
        // Both ids are static and keep the values of the last catch, so each catch sets them
        // again.
        PlayerMovement::NPC_Id = hider;
        PlayerMovement::Player_Id = room.localActor;
        m.foundNPC = true;  // each catch begins with a contact of its own
        frames(1);
        m.BooButton();
        frames(1);
    }
    void TearDown() override {
        ConnectAndJoinRandom::MultiplayerGame = false;
        // The room is a member of this fixture, so the global pointer to it must not outlast the
        // test.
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
    GameManager::gameStart = true;
    catchHider(seeker, 2);
    EXPECT_EQ(store->getInt("BooCounter"), 1);
    EXPECT_TRUE(seeker.once);
    EXPECT_FALSE(seeker.gameOver);
    EXPECT_EQ(seeker.PlayerRemaining_text->text, "Hiders Left: 0");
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

TEST_F(OnlineMatch, ACallBeforeTheOwnMatchIsMarkedEndedIsALoss) {
    GameManager& hider = join(2, false);
    // Nothing has ended this match locally, so `once` is still false when the call comes.
    hider.MultiplayerGameEnd();
    frames(1);
    EXPECT_TRUE(hider.gameOver);
    EXPECT_TRUE(hider.once);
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
