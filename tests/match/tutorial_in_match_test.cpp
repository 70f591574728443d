// The tutorial overlay in a real gameplay scene: its arrows point at the match's own controls,
// which stay drawn while pointed at.
#include <gtest/gtest.h>

#include "bot/match_bot.hpp"
#include "characters/hiding_spot.hpp"
#include "frontend/gui_mode_selection.hpp"
#include "frontend/hiding_spot_marker.hpp"
#include "frontend/tutorial.hpp"
#include "match_fixture.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/random.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_query.hpp"

namespace hs {
namespace {

class TutorialInMatch : public test::MatchFixture {
protected:
    TutorialInMatch() {
        store->setInt("Demo", 0);
        GUI_ModeSelection::TutorialNotRequired = false;
    }
    void use(const char* joystick) {
        Input::setJoystick(joystick, 1, 0);
        frames(1);
        Input::setJoystick(joystick, 0, 0);
        frames(1);
    }
    // Seconds of the seeking phase the hider lasts, up to the end of the match.
    float survivedSeek(const GameManager& m) {
        int seekFrames = 0;
        for (int i = 0; i < 60 * 200 && !m.gameOver && !m.levelComplete; ++i) {
            frames(1);
            if (GameManager::gameStart) ++seekFrames;
        }
        EXPECT_TRUE(m.gameOver || m.levelComplete) << "the match was decided";
        return static_cast<float>(seekFrames) / 60;
    }
    static Rect arrowRect(const Ref<GameObject>& arrow) {
        return arrow->getComponent<Picture>()->rect();
    }
    // The arrow stands right above the control it points at.
    static void pointsAt(const Rect& arrow, const Rect& control, const char* what) {
        EXPECT_NEAR((arrow.xMin + arrow.xMax) / 2, (control.xMin + control.xMax) / 2, 1) << what;
        EXPECT_GE(arrow.yMin, control.yMax) << what;
        EXPECT_LT(arrow.yMin - control.yMax, 30) << what;
    }
};

TEST_F(TutorialInMatch, TheHideStepPointsAtTheSitButtonWhichCompletesIt) {
    GameManager& m = play(0);
    // Out of the opponent's reach, so that the match runs on through the steps.
    GameManager::player->setActive(false);
    GameManager::player->transform().setPosition({0, 500, 0});
    Tutorial& tutorial = *Tutorial::Instance;
    // On every screen shape, the controls and their arrows anchored alike.
    for (UiVec2 canvas : {canvasSizeFor(1280, 720), canvasSizeFor(1280, 1024),
                          canvasSizeFor(2400, 1080), canvasSizeFor(1080, 2400)}) {
        setCanvasSize(canvas);
        SCOPED_TRACE(std::to_string(canvas.x) + "x" + std::to_string(canvas.y));
        pointsAt(arrowRect(tutorial.Arrow_Movement), m.movementJoystick->rect(), "movement");
        pointsAt(arrowRect(tutorial.Arrow_LookAround), m.cameraJoystick->rect(), "look around");
        pointsAt(arrowRect(tutorial.Arrow_HideButton), m.sitButton->rect(), "hide");
    }
    setCanvasSize({kCanvasWidth, kCanvasHeight});
    EXPECT_NE(pressHandler("HideButton_Func").error.find("unknown handler"), std::string::npos)
        << "no button of the tutorial's own";

    // The interface is faded out while an arrow points, but not the control it points at.
    auto drawn = [](const Widget* w) { return w->effectiveOpacity() > 0; };
    frames(20);
    ASSERT_EQ(tutorial.shownArrow(), TutorialArrow::Movement);
    EXPECT_TRUE(drawn(m.movementJoystick));
    EXPECT_FALSE(drawn(m.cameraJoystick));
    EXPECT_FALSE(drawn(m.sitButton));
    use("Movement");
    m.hideTimer = 0.5f;
    frames(2);
    ASSERT_EQ(tutorial.shownArrow(), TutorialArrow::LookAround);
    EXPECT_TRUE(drawn(m.cameraJoystick));
    EXPECT_FALSE(drawn(m.movementJoystick));
    use("CameraMovement");
    frames(3 * 60 + 5);
    ASSERT_EQ(tutorial.shownArrow(), TutorialArrow::HideButton);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);

    ASSERT_TRUE(pressHandler("SitStandButton").pressed);
    EXPECT_TRUE(m.sit);
    EXPECT_EQ(store->getInt("Demo"), 1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_EQ(tutorial.shownArrow(), TutorialArrow::None);
    frames(10);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

// A first-time hider who walks where the marker shows is inside a hiding spot before the
// hiding clock has run out, far from the waiting seeker, which faces away; the marker then
// goes away. Both worlds.
class MarkerInMatch : public TutorialInMatch, public ::testing::WithParamInterface<int> {};

TEST_P(MarkerInMatch, TheMarkedSpotIsTheNearestAndReachedBeforeTheSeekerSetsOff) {
    GameManager& m = play(0, GetParam());
    frames(2);
    auto& marker = *Tutorial::Instance->gameObject().getComponent<HidingSpotMarker>();
    ASSERT_TRUE(marker.chosen());
    ASSERT_TRUE(marker.beacon && marker.beacon->activeSelf());
    const Vec3 start = GameManager::player->transform().position();
    const Vec3 spot = marker.chosen()->transform().position();
    std::vector<GameObject*> spots = findGameObjectsWithTag("HidingSpot");
    ASSERT_GE(spots.size(), 14u);
    for (GameObject* other : spots)
        EXPECT_LE(distance(start, spot), distance(start, other->transform().position()) + 0.01f)
            << other->name;
    EXPECT_NEAR(marker.beacon->transform().position().x, spot.x, 0.01f);
    EXPECT_NEAR(marker.beacon->transform().position().z, spot.z, 0.01f);

    // The seeker waits out of sight, turned away: far off, and the player behind it.
    GameObject& seeker = *GameManager::npc_agent;
    const Vec3 seekerAt = seeker.transform().position();
    EXPECT_GT(distance(start, seekerAt), 60);
    EXPECT_LT(dot(seeker.transform().forward(), start - seekerAt), 0) << "faces the player";

    // A new player doing what the tutorial says: the bot answers the arrows and follows the
    // marker.
    GameManager::player->scene().create("Player").addComponent<MatchBot>();
    const BoxCollider& volume = *marker.chosen();
    bool inside = false;
    for (int i = 0; i < 60 * 30 && !inside; ++i) {
        frames(1);
        inside = standsInside(volume, GameManager::player->transform().position() + Vec3{0, 1, 0});
        if (m.hideTimer <= 0) break;
    }
    EXPECT_TRUE(inside) << "not in the marked spot when the seeker set off";
    EXPECT_GT(m.hideTimer, 0);
    frames(1);
    EXPECT_FALSE(marker.beacon->activeSelf()) << "the marker goes once the hider is inside";
    EXPECT_FALSE(GameManager::gameStart);
}

// The marked spot really hides: the computer seeker sees a hider in a spot only from close by,
// so a new player who follows the tutorial into it lasts longer than one who stays at the
// start, match for match (the same seeds), and by a good margin over ten matches.
TEST_P(MarkerInMatch, FollowingTheTutorialIntoTheSpotOutlastsStandingStill) {
    float followedTotal = 0, stoodTotal = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        store->setInt("Demo", 0);
        Random::seed(seed);
        GameManager& tutored = play(0, GetParam());
        GameManager::player->scene().create("Player").addComponent<MatchBot>();
        const float followed = survivedSeek(tutored);

        store->setInt("Demo", 1);
        Random::seed(seed);
        const float stood = survivedSeek(play(0, GetParam()));
        EXPECT_GE(followed, stood);
        followedTotal += followed;
        stoodTotal += stood;
    }
    EXPECT_GT(followedTotal / 10, stoodTotal / 10 + 15);
}

INSTANTIATE_TEST_SUITE_P(Worlds, MarkerInMatch, ::testing::Values(1, 2),
                         [](const auto& row) { return row.param == 1 ? "Jungle" : "Island"; });

}  // namespace
}  // namespace hs
