// The player's character: walking relative to the camera, facing, control, and the poses and
// collider at the end of a match.
#include "character_scene.hpp"

namespace hs::test {
namespace {

using Mode = GameManager::gameMode;

// Drops the height, so that settling onto the ground doesn't count as distance walked.
Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

struct Walk {
    const char* name;
    float cameraYaw;
    float h, v;
    // The stick turned by the camera's yaw. At 90 degrees forward is +x and right is -z, so h =
    // 0.6 and v = 0.8 give {0.8, 0, -0.6}.
    Vec3 direction;  // expected, world space
};

void PrintTo(const Walk& w, std::ostream* os) {
    *os << w.name;
}

class Walking : public CharacterScene, public ::testing::WithParamInterface<Walk> {};

// The stick gives the direction and not the pace: a push of 0.1 has to cover the same ground as a
// full one.
TEST_P(Walking, AnyDeflectionWalksAtFullSpeedRelativeToTheCamera) {
    const Walk& w = GetParam();
    openMatch({.mode = Mode::hide, .cameraYaw = w.cameraYaw});
    const float speed = controls().speed;
    Input::setJoystick("Movement", w.h, w.v);
    step();  // the first step with the stick held uses last frame's (still) movement
    const Vec3 from = pos(player());
    step(50);
    const Vec3 moved = flat(pos(player()) - from);
    // Fifty steps make one second, so the distance walked equals the speed.
    EXPECT_NEAR(moved.length(), speed * 1.0f, 0.05f);
    EXPECT_NEAR(distance(moved.normalized(), w.direction), 0, 0.01f);
    EXPECT_NEAR(distance(player().transform().forward(), w.direction), 0, 0.01f);
    EXPECT_TRUE(anim(player()).getBool("walking"));
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, Walking,
    ::testing::Values(Walk{"SlightPushRight", 0, 0.1f, 0, {1, 0, 0}},
                      Walk{"FullPushRight", 0, 1, 0, {1, 0, 0}},
                      // Turned a quarter right, the camera looks along +x; back is -x.
                      Walk{"SlightPullBackCameraTurned", 90, 0, -0.3f, {-1, 0, 0}},
                      Walk{"DiagonalCameraTurned", 90, 0.6f, 0.8f, {0.8f, 0, -0.6f}}),
    [](const auto& row) { return std::string(row.param.name); });

using PlayerCharacter = CharacterScene;

// A released stick has no direction to turn to, so the facing must be left alone both before the
// first walk and after the last one.
TEST_F(PlayerCharacter, KeepsItsSpawnFacingUntilItWalksAndItsLastFacingWhenReleased) {
    openMatch({.mode = Mode::hide, .playerYaw = 30});
    step(10);
    EXPECT_NEAR(angle(player().transform().rotation(), Quat::euler(0, 30, 0)), 0, 0.01f);

    Input::setJoystick("Movement", -1, 0);
    step(10);
    const Vec3 left{-1, 0, 0};
    EXPECT_NEAR(distance(player().transform().forward(), left), 0, 0.01f);

    Input::setJoystick("Movement", 0, 0);
    step();  // the step already under way still uses the walking movement
    const Vec3 stopped = pos(player());
    step(20);
    EXPECT_NEAR(distance(player().transform().forward(), left), 0, 0.01f);
    EXPECT_NEAR(flatDistance(pos(player()), stopped), 0, 1e-3f);
    EXPECT_FALSE(anim(player()).getBool("walking"));
}

TEST_F(PlayerCharacter, SeekerNeitherWalksNorFallsUntilItMayMove) {
    // Starting 2 m up makes a fall visible: while control is withheld even the height must not
    // change.
    openMatch({.mode = Mode::seek, .playerAt = {0, 2, 0}});
    Input::setJoystick("Movement", 1, 0);
    step(20);
    EXPECT_NEAR(distance(pos(player()), {0, 2, 0}), 0, 1e-4f);
    EXPECT_FALSE(anim(player()).getBool("walking"));

    // The stick is still held from before, so the same input that had no effect now moves the
    // character, and it also drops to the ground.
    match().isPlayerControllable = true;
    step(50);
    EXPECT_GT(pos(player()).x, 5);
    EXPECT_NEAR(pos(player()).y, 0, 0.05f);  // fell onto the ground
}

// One way for a match to end, with the pose it gives and whether that pose outlasts the first
// second.
struct Ending {
    const char* name;
    bool online;
    // Only set for the online cases. After a win the pose is kept with 2 players, while with 4 it
    // ends and play goes on.
    int players;
    int selected;  // carousel index; the scene lists the templates in number order
    bool lost;
    const char* pose;
    bool poseAfterASecond;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class MatchEnd : public CharacterScene, public ::testing::WithParamInterface<Ending> {};

TEST_P(MatchEnd, PosesAndSwitchesTheContactBoxOff) {
    const Ending& e = GetParam();
    ScriptedRoom room;
    room.players = e.players;
    if (e.online) {
        MultiplayerClient::setCurrent(&room);
        ConnectAndJoinRandom::MultiplayerGame = true;
    }
    openMatch({.mode = Mode::hide, .selectedCharacter = e.selected});
    GameObject& character = player();
    auto* box = character.getComponent<BoxCollider>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->enabled());
    // Online the seeker has caught its first hider: the last one in a room of two.
    if (e.online) match().roster.markCaught(2);
    (e.lost ? match().gameOver : match().levelComplete) = true;
    step();
    EXPECT_FALSE(box->enabled());
    EXPECT_TRUE(anim(character).getBool(e.pose));
    for (const char* other : {"win", "WinMale", "lose"}) {
        if (std::string_view(other) == e.pose) continue;
        EXPECT_FALSE(anim(character).getBool(other)) << other;
    }

    seconds(0.9f);
    EXPECT_TRUE(anim(character).getBool(e.pose));
    seconds(0.2f);
    EXPECT_EQ(anim(character).getBool(e.pose), e.poseAfterASecond);
    EXPECT_EQ(PlayerMovement::Executed, !e.poseAfterASecond);
}

// Character 1 wins with WinMale offline but with win online, so the pose depends on the kind of
// match as well as on the character. A loss gives lose, which ends after a second.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MatchEnd,
    ::testing::Values(Ending{"BoyWinsOffline", false, 0, 1, false, "WinMale", true},
                      Ending{"GirlWinsOffline", false, 0, 3, false, "win", true},
                      Ending{"BoyWinsOnlineAndPlayGoesOn", true, 4, 1, false, "win", false},
                      Ending{"LastHiderCaughtOnline", true, 2, 1, false, "win", true},
                      Ending{"Loss", false, 0, 0, true, "lose", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace hs::test
