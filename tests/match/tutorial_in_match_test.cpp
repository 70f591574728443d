// The tutorial overlay in a real gameplay scene: its arrows point at the match's own controls,
// which stay drawn while pointed at.
#include <gtest/gtest.h>

#include "frontend/gui_mode_selection.hpp"
#include "frontend/tutorial.hpp"
#include "match_fixture.hpp"
#include "platform/ui/button.hpp"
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
    pointsAt(arrowRect(tutorial.Arrow_Movement), m.movementJoystick->rect(), "movement");
    pointsAt(arrowRect(tutorial.Arrow_LookAround), m.cameraJoystick->rect(), "look around");
    pointsAt(arrowRect(tutorial.Arrow_HideButton), m.sitButton->rect(), "hide");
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

}  // namespace
}  // namespace hs
