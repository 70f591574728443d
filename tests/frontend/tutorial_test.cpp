/*
 * Checks the in-match tutorial and two small touch and fill behaviours in hand-built scenes,
 * without the real match. The tutorial reads the match through a static hook, so a test edits the
 * fixture's `match` and runs frames to move it on. Each tutorial step shows one arrow and freezes
 * time until the player does what it asks. Timed steps are bracketed by a run ending just before
 * the moment and a short one passing it. The saved "Demo" value marks the tutorial as done.
 */
#include "frontend/tutorial.hpp"
#include "characters/camera_target.hpp"
#include "front_fixture.hpp"
#include "frontend/panel_drag_behavior.hpp"
#include "frontend/tween_filler.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs::test {
namespace {

class TutorialOverlay : public FrontFixture {
protected:
    TutorialMatchState match;
    Tutorial* tutorial = nullptr;
    UIRoot* ui = nullptr;

    TutorialOverlay() {
        // The hook returns a copy of `match` each time it is called, so a change made by a test is
        // seen at the tutorial's next read.
        Tutorial::matchState = [this] { return match; };
    }
    // The hook captures this fixture and is static, so left in place it would point at a destroyed
    // object in the next test.
    ~TutorialOverlay() override { Tutorial::matchState = nullptr; }

    // Sets the role and a hide clock of 10 s before the scene is opened, so the tutorial starts
    // from them. The pointers `ui` and `tutorial` are filled while the scene is built and are null
    // before this call.
    void openMatch(int role) {
        match.thisGameMode = role;
        match.hideTimer = 10;
        engine.addScene(4, "Match", [this] {
            return std::make_unique<BuiltScene>([this](Scene& s) {
                ui = &s.create("GameUI").addComponent<UIRoot>();
                GameObject& panel = s.create("TutorialPanel");
                auto arrow = [&](const char* name) {
                    GameObject& o = s.create(name, &panel);
                    o.addComponent<Picture>();
                    o.setActive(false);
                    return &o;
                };
                // The script has an object of its own, outside the panel, because the panel is
                // switched off before the match starts.
                GameObject& holder = s.create("TutorialScript");
                tutorial = &holder.addComponent<Tutorial>();
                tutorial->TutorialPanel = &panel;
                tutorial->Arrow_Movement = arrow("Arrow_Movement");
                tutorial->Arrow_LookAround = arrow("Arrow_LookAround");
                tutorial->Arrow_HideButton = arrow("Arrow_HideButton");
                tutorial->UIRoot = ui;
                panel.setActive(false);
            });
        });
        engine.openScene(4);
    }
    bool frozen() { return Time::timeScale() == 0; }
    TutorialArrow arrow() { return tutorial->shownArrow(); }
    // Holds the stick fully to one side for one frame and then lets go. The release is seen from
    // the next frame on.
    void use(const char* joystick) {
        Input::setJoystick(joystick, 1, 0);
        frames(1);
        Input::setJoystick(joystick, 0, 0);
    }
};

TEST_F(TutorialOverlay, HiderIsTaughtMovingLookingAroundAndHiding) {
    openMatch(0);
    frames(1);
    EXPECT_EQ(arrow(), TutorialArrow::Movement);
    EXPECT_EQ(ui->alpha(), 0);
    run(0.3);
    EXPECT_TRUE(frozen());
    run(5);
    EXPECT_TRUE(frozen()) << "a hider who never moves stays at the first step";

    use("Movement");
    EXPECT_FALSE(frozen());
    EXPECT_EQ(ui->alpha(), 1);
    EXPECT_EQ(arrow(), TutorialArrow::None);

    // The second step depends on the hide clock and not on time since the move: it was absent with
    // a nearly full clock and appears with half a second left.
    match.hideTimer = 0.5f;
    frames(1);
    EXPECT_EQ(arrow(), TutorialArrow::LookAround);
    EXPECT_TRUE(frozen());
    use("CameraMovement");
    EXPECT_FALSE(frozen());
    EXPECT_EQ(arrow(), TutorialArrow::None);

    // 2.9 s show nothing and 3.1 s show the arrow, which places the last step about three seconds
    // after the look-around.
    run(2.9);
    EXPECT_EQ(arrow(), TutorialArrow::None);
    run(0.2);
    EXPECT_EQ(arrow(), TutorialArrow::HideButton);
    EXPECT_TRUE(frozen());
    // Whatever switches it off, it is back the next frame until the button is pressed.
    tutorial->Arrow_HideButton->setActive(false);
    Time::setTimeScale(1);
    frames(1);
    EXPECT_EQ(arrow(), TutorialArrow::HideButton);
    EXPECT_TRUE(frozen());
    EXPECT_EQ(saved->getInt("Demo"), 0);

    // "Demo" is written by this call and was still 0 while the arrow showed, so a match left
    // before the press teaches the steps again.
    tutorial->HideButton_Func();
    EXPECT_EQ(saved->getInt("Demo"), 1);
    EXPECT_FALSE(frozen());
    run(5);
    EXPECT_FALSE(frozen());
    EXPECT_EQ(arrow(), TutorialArrow::None);
}

TEST_F(TutorialOverlay, SeekerCountsFiveSecondsOfRunningTimeAfterTheFirstMove) {
    openMatch(1);
    run(3);
    EXPECT_EQ(arrow(), TutorialArrow::None) << "nothing before the seeking phase";
    EXPECT_FALSE(frozen());
    match.gameStart = true;
    // The first arrow falls between 0.9 and 1.1 s after the seeking phase begins; the 3 s run
    // before it do not count.
    run(0.9);
    EXPECT_EQ(arrow(), TutorialArrow::None);
    run(0.2);
    EXPECT_EQ(arrow(), TutorialArrow::Movement);
    EXPECT_TRUE(frozen());

    use("Movement");
    EXPECT_FALSE(frozen());
    run(3);
    // Time stood still meanwhile (a pause) does not count.
    Time::setTimeScale(0);
    // Ten seconds at time scale 0 add nothing: 3 + 1.9 = 4.9 s of running time show no arrow, and
    // 0.2 s more pass the five-second mark.
    run(10);
    Time::setTimeScale(1);
    run(1.9);
    EXPECT_EQ(arrow(), TutorialArrow::None);
    run(0.2);
    EXPECT_EQ(arrow(), TutorialArrow::LookAround);
    EXPECT_TRUE(frozen());
    use("CameraMovement");
    EXPECT_FALSE(frozen());
    // The seeker has no hide-button step, so looking around completes the tutorial.
    EXPECT_EQ(saved->getInt("Demo"), 1);
}

TEST_F(TutorialOverlay, DoneTutorialShowsNothingAndNeverFreezes) {
    saved->setInt("Demo", 1);
    openMatch(0);
    match.hideTimer = 0;
    run(10);
    EXPECT_FALSE(frozen());
    EXPECT_EQ(arrow(), TutorialArrow::None);
    EXPECT_EQ(ui->alpha(), 1);
}

class DragTarget : public FrontFixture {};

TEST_F(DragTarget, PanelDragTurnsOrRaisesTheCameraTarget) {
    // The larger movement decides the axis: 30 across and 10 down turns by 3 degrees and leaves
    // the height alone. An equal 10 and 10 counts as vertical. Height changes by 0.01 per unit
    // against the drag, so -50 raises 2 to 2.5, and it stays within 0.5 to 10: 9.8 + 0.5 stops at
    // 10.
    struct Case {
        float startHeight, dx, dy;
        float yaw, height;
    } cases[] = {{2, 30, 10, 3, 2},      {2, 0, -50, 0, 2.5f}, {9.8f, 0, -50, 0, 10},
                 {0.7f, 0, 50, 0, 0.5f}, {2, -20, 5, -2, 2},   {2, 10, 10, 0, 1.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        CameraTarget* target = nullptr;
        PanelDragBehavior* panel = nullptr;
        engine.addScene(5, "Drag", [&] {
            return std::make_unique<BuiltScene>([&](Scene& s) {
                target = &s.create("CameraTarget").addComponent<CameraTarget>();
                target->height = c.startHeight;
                panel = &s.create("DragPanel").addComponent<PanelDragBehavior>();
            });
        });
        engine.openScene(5);
        // The flag is static and the previous case left it true, so a newly opened panel has to
        // clear it.
        EXPECT_FALSE(PanelDragBehavior::FingerMoved);
        panel->OnDrag(c.dx, c.dy);
        EXPECT_TRUE(PanelDragBehavior::FingerMoved);
        float yaw = target->transform().eulerAngles().y;
        // Euler angles come back as 0 to 360, so a turn of -2 reads as 358 and is brought back to
        // -2.
        if (yaw > 180) yaw -= 360;
        EXPECT_NEAR(yaw, c.yaw, 1e-3f);
        EXPECT_NEAR(target->height, c.height, 1e-4f);
    }
}

TEST_F(DragTarget, TweenFillerFillsAndEmptiesInTwoSecondsFromAlternateSides) {
    Picture* picture = nullptr;
    engine.addScene(5, "Fill", [&] {
        return std::make_unique<BuiltScene>([&](Scene& s) {
            GameObject& o = s.create("Filler");
            picture = &o.addComponent<Picture>();
            o.addComponent<TweenFiller>();
        });
    });
    engine.openScene(5);
    // One frame more than two seconds, so that the end of the tween is certain to be reached.
    run(2.0 + 1.0 / 60);
    EXPECT_NEAR(picture->fillAmount(), 0, 1e-4f);
    EXPECT_TRUE(picture->fillReversed) << "emptied, it fills again from the other side";
    run(1);
    // The tolerance of 0.02 allows for a frame or two, as one frame moves the fill by 1/120.
    EXPECT_NEAR(picture->fillAmount(), 0.5f, 0.02f);
    run(1.0 + 1.0 / 60);
    EXPECT_NEAR(picture->fillAmount(), 1, 1e-4f);
    EXPECT_FALSE(picture->fillReversed);
}

}  // namespace
}  // namespace hs::test
