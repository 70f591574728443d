// The third-person camera and the small scene behaviours around it.
#include "character_scene.hpp"
#include "characters/big_splash.hpp"
#include "characters/breathe.hpp"
#include "characters/layers.hpp"
#include "characters/small_splash.hpp"
#include "characters/smooth_follow.hpp"

namespace hs::test {
namespace {

using Mode = GameManager::gameMode;

// Gives the signed form of an angle by measuring it from zero, so a pitch of -30 that reads back
// as 330 still compares equal to -30.
float signedAngle(float degrees) {
    return deltaAngle(0, degrees);
}

// In the seek role the character stands still and leaves its rotation to the camera.
class ThirdPersonCamera : public CharacterScene {
protected:
    // Opens a seek match with camera controls. openMatch has already run one frame, so the tests
    // start after the second. `extra` is moved into the setup and adds its objects before either
    // frame runs.
    void openWithCamera(std::function<void(Scene&)> extra = {}) {
        openMatch({.mode = Mode::seek, .cameraControls = true, .extra = std::move(extra)});
        step();  // the camera finds the character by its tag
    }
    CameraMovement& camera() { return *findObjectOfType<CameraMovement>(); }
    Transform& view() { return camera().transform(); }
    // Computed from the live target at each call, so a test that moves the target gets the new
    // centre.
    Vec3 orbitCentre() {
        return camera().targetObject->transform().position() + camera().heightOffset;
    }
};

// One row: the stick position `h`, `v` is held for `frames` steps, and `pitch` and `yaw` are the
// signed degrees expected at the end.
struct Turn {
    const char* name;
    float h, v;
    int frames;
    float pitch, yaw;
    bool groundInTheWay;  // looking up from low, the camera would sink into the ground
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Turn& t, std::ostream* os) {
    *os << t.name;
}

class CameraTurns : public ThirdPersonCamera, public ::testing::WithParamInterface<Turn> {};

TEST_P(CameraTurns, PitchStopsAtTheClampAndYawHasNoLimit) {
    const Turn& t = GetParam();
    openWithCamera();
    // Set once and left alone, so the stick counts as held for all the frames that follow. The
    // vertical rows hold it for 60 frames to run well into the 30 degree clamp that openMatch puts
    // in xClampAngle.
    Input::setJoystick("CameraMovement", t.h, t.v);
    step(t.frames);
    EXPECT_NEAR(signedAngle(view().eulerAngles().x), t.pitch, 0.1f);
    EXPECT_NEAR(signedAngle(view().eulerAngles().y), t.yaw, 0.1f);
    // Behind the centre along its view; pulled in only by the ground.
    const float behind = distance(view().position(), orbitCentre());
    // Going forward from the camera by the measured distance must land on the centre. This proves
    // the camera looks straight at it whatever the distance is, so the check also holds when the
    // ground has pulled the camera in.
    EXPECT_NEAR(distance(view().position() + view().forward() * behind, orbitCentre()), 0, 1e-3f);
    if (t.groundInTheWay) {
        // The ground must shorten the distance by more than one unit, so a tiny numeric difference
        // does not pass as a pull-in, and the camera must stay above the ground plane at height 0.
        EXPECT_LT(behind, camera().offsetPlayer - 1);
        EXPECT_GT(view().position().y, 0);
    } else {
        EXPECT_NEAR(behind, camera().offsetPlayer, 1e-3f);
    }
}

// The last argument turns each row's name into the test's suffix, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Sticks, CameraTurns,
                         ::testing::Values(Turn{"HeldUp", 0, 1, 60, 30, 0, false},
                                           Turn{"HeldDown", 0, -1, 60, -30, 0, true},
                                           // 400 frames at 1 degree: once round and 40 more.
                                           Turn{"HeldSideways", 1, 0, 400, 0, 40, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// One row: the wall is the same each time and its layer alone decides whether the camera should
// react to it.
struct Wall {
    const char* name;
    int layer;
    bool blocks;
};

class CameraWalls : public ThirdPersonCamera, public ::testing::WithParamInterface<Wall> {};

TEST_P(CameraWalls, AWallPullsTheCameraInFrontOfItFoliageNever) {
    const Wall& w = GetParam();
    // The wall stands between the centre and the camera's usual place behind it. It is 5 high with
    // its middle at 2.5, so it reaches from the ground to 5, and it is 10 wide, so the camera has
    // no clear view past it.
    openWithCamera([&](Scene& s) {
        GameObject& wall = s.create("Wall");
        wall.layer = w.layer;
        wall.transform().localPosition = {0, 2.5f, -3};
        auto& box = wall.addComponent<BoxCollider>();
        box.size = {10, 5, 0.2f};
        box.staticBody = true;
    });
    step();
    const Vec3 centre = orbitCentre();
    // The wall's middle is at z = -3 and it is 0.2 thick, so the face towards the character is at
    // -2.9. With wallOffsetDistance at 0.5 the camera belongs at z = -2.4, level with the centre.
    // A wall that does not block leaves it at the full offsetPlayer.
    const Vec3 expected = w.blocks ? Vec3{centre.x, centre.y, -2.9f + camera().wallOffsetDistance}
                                   : centre - Vec3::forward() * camera().offsetPlayer;
    EXPECT_NEAR(distance(view().position(), expected), 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Layers, CameraWalls,
                         ::testing::Values(Wall{"Solid", kDefaultLayer, true},
                                           Wall{"Foliage", kFoliageLayer, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Walking sideways (orbit mode) the camera swings round the character, turning to face where
// the centre went; otherwise it keeps its heading and follows alongside.
TEST_F(ThirdPersonCamera, OrbitModeSwingsRoundTheCharacterInsteadOfKeepingTheHeading) {
    for (bool orbit : {false, true}) {
        SCOPED_TRACE(orbit);
        openWithCamera();
        PlayerMovement& walker = *player().getComponent<PlayerMovement>();
        const float yawBefore = signedAngle(view().eulerAngles().y);
        const Vec3 from = view().position();
        // The centre moves sideways, as it does when the character walks to the right.
        Transform& centre = camera().targetObject->transform();
        const Vec3 to = centre.position() + view().right() * 3;
        centre.setPosition(to);
        walker.orbit = orbit;
        step();
        const float expected =
            orbit ? signedAngle(Quat::lookRotation(to - from).eulerAngles().y) : yawBefore;
        EXPECT_NEAR(signedAngle(view().eulerAngles().y), expected, 0.5f);
        if (orbit) {
            EXPECT_GT(std::fabs(expected - yawBefore), 5);
        }
        EXPECT_NEAR(
            distance(view().position() + view().forward() * camera().offsetPlayer, orbitCentre()),
            0, 0.05f)
            << "still behind the centre along its view";
    }
}

// One row: `h` and `v` go to the movement stick, while the camera stick is the same for all rows.
struct Steer {
    const char* name;
    float h, v;
    bool turnsCharacter;
};

class CameraFacing : public ThirdPersonCamera, public ::testing::WithParamInterface<Steer> {};

// Both sticks are held together for 30 frames. The camera turns 1 degree a frame, so it ends at a
// yaw of 30, and the character either matches that rotation or keeps the identity rotation it was
// spawned with.
TEST_P(CameraFacing, TurnsTheCharacterUnlessItIsSteeredDiagonally) {
    const Steer& s = GetParam();
    openWithCamera();
    Input::setJoystick("Movement", s.h, s.v);
    Input::setJoystick("CameraMovement", 1, 0);
    step(30);
    const Quat character = player().transform().rotation();
    if (s.turnsCharacter)
        EXPECT_NEAR(angle(character, view().rotation()), 0, 0.05f);
    else
        EXPECT_NEAR(angle(character, Quat::identity()), 0, 0.05f);
    // Checked for all rows, so a character that did not turn cannot be explained by a camera that
    // did not turn either.
    EXPECT_NEAR(signedAngle(view().eulerAngles().y), 30, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Sticks, CameraFacing,
                         ::testing::Values(Steer{"Diagonal", 1, 1, false},
                                           Steer{"SidewaysOnly", 1, 0, true},
                                           Steer{"Released", 0, 0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- splash toggles, easing marks ---------------------------------------------------------

struct Splash {
    const char* name;
    const char* button;
    float seconds;
    std::function<void(GameObject& holder, GameObject& effect)> add;
};

void PrintTo(const Splash& s, std::ostream* os) {
    *os << s.name;
}

class SplashToggles : public CharacterScene, public ::testing::WithParamInterface<Splash> {};

TEST_P(SplashToggles, ShowTheirEffectForTheirTimeAndIgnorePressesMeanwhile) {
    const Splash& p = GetParam();
    // Filled in by `extra` while openMatch builds the scene, so it may be used only after that
    // call.
    GameObject* effect = nullptr;
    openMatch({.spawnPlayer = false, .extra = [&](Scene& s) {
                   effect = &s.create("Effect");
                   p.add(s.create("Toggle"), *effect);
               }});
    EXPECT_FALSE(effect->activeSelf());
    // Holds the button for exactly one frame. The release is seen by whatever frame comes next,
    // which lets a later call count as a new press.
    auto press = [&] {
        Input::setButton(p.button, true);
        step();
        Input::setButton(p.button, false);
    };
    press();
    EXPECT_TRUE(effect->activeSelf());
    seconds(1);
    press();  // ignored: it would otherwise keep the effect a second longer
    // Big as an example: 1 s, one frame for the second press and 2.4 s make 3.42 s, just short of
    // 3.5, so the effect still shows. Another 0.2 s makes 3.62 and it is gone. Had the second
    // press restarted the clock, it would last until about 4.5 s.
    seconds(p.seconds - 1 - 0.1f);
    EXPECT_TRUE(effect->activeSelf());
    seconds(0.2f);
    EXPECT_FALSE(effect->activeSelf());
    // The toggle must work again once its time is over, not just once per scene.
    press();
    EXPECT_TRUE(effect->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Both, SplashToggles,
                         ::testing::Values(Splash{"Big", "Fire1", 3.5f,
                                                  [](GameObject& o, GameObject& e) {
                                                      o.addComponent<Big_Splash>().BigSplash = e;
                                                  }},
                                           Splash{"Small", "Fire2", 2.1f,
                                                  [](GameObject& o, GameObject& e) {
                                                      o.addComponent<Small_Splash>().SmallSplash =
                                                          e;
                                                  }}),
                         [](const auto& row) { return std::string(row.param.name); });

using Followers = CharacterScene;

TEST_F(Followers, BreatheAndSmoothFollowSettleOnTheirMarks) {
    GameObject *breather = nullptr, *follower = nullptr, *mark = nullptr;
    openMatch({.spawnPlayer = false, .extra = [&](Scene& s) {
                   mark = &s.create("CameraPoint");
                   // Breathe is given no target in this scene, so the tag is what marks this
                   // object out for it. SmoothFollow gets the same object directly, which is why
                   // the mark is created first.
                   mark->tag = "CameraPoint";
                   mark->transform().setPositionAndRotation({10, 2, 0}, Quat::euler(0, 90, 0));
                   breather = &s.create("Breather");
                   breather->addComponent<Breathe>();
                   follower = &s.create("Follower");
                   follower->transform().localPosition = {0, 0, -10};
                   follower->addComponent<SmoothFollow>().target = *mark;
               }});
    float gap = distance(pos(*breather), pos(*mark));
    for (int i = 0; i < 100; ++i) {
        step();
        const float now = distance(pos(*breather), pos(*mark));
        // The small margin absorbs float rounding once the gap is nearly closed. The assertion
        // stops at the first step that moves away.
        ASSERT_LE(now, gap + 1e-5f) << "step " << i;  // eases in, never overshoots
        gap = now;
    }
    EXPECT_NEAR(gap, 0, 0.01f);

    // The mark is at (10, 2, 0) and turned 90 degrees, so it faces along +x. The expected place
    // (0, 7, 0) is therefore 10 behind it and 5 above it, well away from the follower's start at
    // (0, 0, -10).
    seconds(5);
    // Behind the mark along its heading, `height` above it, looking at it.
    EXPECT_NEAR(distance(pos(*follower), Vec3{0, 7, 0}), 0, 0.05f);
    // Compares two unit vectors by the distance between their tips, which is close to the angle in
    // radians when small.
    EXPECT_NEAR(
        distance(follower->transform().forward(), (pos(*mark) - pos(*follower)).normalized()), 0,
        1e-3f);
}

}  // namespace
}  // namespace hs::test
