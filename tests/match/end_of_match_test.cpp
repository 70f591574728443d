// What a decided match tells the player: why, how long, what the coins are for, whom the
// seeker found; the sit button goes, the catch is framed, and a lost seek shows the hider.
#include <gtest/gtest.h>

#include "characters/character_name.hpp"
#include "match/catch_camera.hpp"
#include "match/end_summary.hpp"
#include "match/heartbeat.hpp"
#include "match_fixture.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_query.hpp"

namespace hs {
namespace {

constexpr int kHide = 0, kSeek = 1;

class EndOfMatch : public test::MatchFixture {
protected:
    std::string text(const char* name) {
        GameObject* o = find(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->getComponent<Label>()->text : "";
    }
    std::string opponentName() {
        return GameManager::npc_agent->getComponent<CharacterName>()->displayName;
    }
    // The seeking phase begun, the opponent `metres` from the player's character.
    void seekingWith(GameManager& m, float metres) {
        m.hideTimer = 0;
        frames(1);
        placeOpponent(metres);
    }
    void placeOpponent(float metres) {
        const Vec3 at = GameManager::player->transform().position();
        GameManager::npc_agent->transform().setPosition(at + Vec3{metres, 0, 0});
    }
};

TEST_F(EndOfMatch, EveryOutcomeSaysWhyHowLongAndWhatItPays) {
    struct Case {
        const char* name;
        int role;
        bool caught;  // else the seek clock runs out
        const char* reason;
        const char* time;
        const char* coins;
    };
    const Case cases[] = {
        {"HiderFound", kHide, true, "Found by {}", "You stayed hidden for 0:03",
         "No coins: only a win pays"},
        {"HiderOutlasts", kHide, false, "Time is up: the seeker never found you",
         "You stayed hidden for 0:04", "500 for the win, -1 as the clock ran out"},
        {"SeekerFinds", kSeek, true, "You found {}", "Found in 0:03",
         "500 for the win + 116 for the seconds left"},
        {"SeekerRunsOut", kSeek, false, "Time is up: {} stayed hidden", "You searched for 0:04",
         "No coins: only a win pays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager& m = play(c.role);
        // Out of the seeking opponent's reach until the catch.
        seekingWith(m, 60);
        if (c.role == kSeek) GameManager::gameStart = true;
        if (!c.caught) m.seekTimer = 4;
        frames(3 * 60 + 5);
        if (c.caught) placeOpponent(1.5f);  // a hider is caught at the touch
        if (c.caught && c.role == kSeek) m.BooButton();
        frames(5 * 60);
        const bool won = c.role == kHide ? !c.caught : c.caught;
        FadePanel* panel = won ? m.completePanel : m.failedPanel;
        ASSERT_TRUE(panel->isFullyShown());
        const std::string who = opponentName();
        std::string reason = c.reason;
        if (auto at = reason.find("{}"); at != std::string::npos) reason.replace(at, 2, who);
        EXPECT_EQ(text(won ? "CompleteReasonText" : "FailedReasonText"), reason);
        EXPECT_EQ(text(won ? "CompleteTimeText" : "FailedTimeText"), c.time);
        EXPECT_EQ(text(won ? "CoinsReasonText" : "FailedCoinsText"), c.coins);
        EXPECT_FALSE(m.sitButton->enabled()) << "nothing left to sit for";
        EXPECT_FALSE(m.enemyBooPanel->opacity() > 0 && panel->opacity() > 0)
            << "the banner gives way to the panel";
        if (c.role == kSeek && c.caught) {
            EXPECT_EQ(text("FoundText"), "You found " + who + "!");
        }
        if (c.role == kSeek && !c.caught) {
            GameObject* beacon = find("HiderBeacon");
            ASSERT_TRUE(beacon && beacon->activeSelf()) << "a lost seek shows where the hider was";
            EXPECT_LT(distance(beacon->transform().position(),
                               GameManager::npc_agent->transform().position()),
                      0.5f);
        }
        engine.unloadAll();
    }
}

TEST_F(EndOfMatch, ACatchIsFramedSideOnWithBothCharactersInView) {
    play(kHide);
    seekingWith(*GameManager::Instance, 1.5f);
    frames(100);
    ASSERT_TRUE(GameManager::Instance->gameOver);
    GameObject& camera = *find("Main Camera");
    const Vec3 eye = camera.transform().position();
    const Vec3 ahead = camera.transform().forward();
    for (GameObject* who : {GameManager::player.get(), GameManager::npc_agent.get()}) {
        const Vec3 to = (who->transform().position() + Vec3{0, 0.9f, 0} - eye).normalized();
        EXPECT_GT(dot(to, ahead), std::cos(20 * kDeg2Rad)) << who->name << " out of the frame";
        EXPECT_GT(distance(eye, who->transform().position()), 5) << "too close for both";
    }
    // Side on: the line between them crosses the view.
    const Vec3 across = GameManager::npc_agent->transform().position() -
                        GameManager::player->transform().position();
    EXPECT_LT(std::fabs(dot(across.normalized(), Vec3{ahead.x, 0, ahead.z}.normalized())), 0.3f);
}

TEST_F(EndOfMatch, TheSeekerHearsAndSeesTheHeartbeatOnlyInsideSixtyMetres) {
    GameManager& m = play(kSeek);
    GameManager::gameStart = true;
    Transform* holder = find("MatchHud")->transform().find("WarmthContainer");
    ASSERT_NE(holder, nullptr);
    GameObject* cue = &holder->gameObject();
    ASSERT_NE(cue, nullptr);
    const Vec3 at = GameManager::player->transform().position();
    struct Row {
        float metres;
        bool shown;
        const char* trend;
    };
    // Walking in from far off: warmer; backing away: colder. Never a number.
    for (Row row : {Row{75, false, ""}, Row{55, true, ""}, Row{40, true, "Warmer"},
                    Row{50, true, "Colder"}}) {
        GameManager::npc_agent->transform().setPosition(at + Vec3{row.metres, 0, 0});
        frames(75);
        EXPECT_EQ(cue->activeSelf(), row.shown) << row.metres;
        EXPECT_FALSE(m.distanceContainer->activeSelf() && cue->activeSelf());
        if (*row.trend) {
            EXPECT_EQ(text("WarmthText"), row.trend) << row.metres;
        }
    }
    EXPECT_EQ(Heartbeat::trendText(30, 30.2f), "");
}

}  // namespace
}  // namespace hs
