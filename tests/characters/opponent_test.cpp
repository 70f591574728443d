// The computer opponent: hiding when the player seeks, patrolling, chasing and catching when
// the player hides.
#include <algorithm>

#include "character_scene.hpp"

namespace hs::test {
namespace {

using Mode = GameManager::gameMode;

// Fourteen places in a row 40 m north of the opponent's spawn, then patrol points.
std::vector<Vec3> rowOfPlaces(int count = 49) {
    // The first 14 points run from x = -39 to x = 39 at z = 40. With the default count the other
    // 35 run from x = -45 to x = 23 at z = -40, far from the hiding places, so a choice from the
    // wrong part of the list would show.
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i)
        points.push_back(i < 14 ? Vec3{-39.0f + 6 * i, 0, 40}
                                : Vec3{-45.0f + 2 * (i - 14), 0, -40});
    return points;
}

// A 7 x 7 grid of patrol points, 8 m apart, around the spawn.
std::vector<Vec3> patrolGrid() {
    std::vector<Vec3> points;
    // The column is i % 7 and the row i / 7: point 0 is at (-24, -24), point 8 at (-16, -16) and
    // point 48 at (24, 24).
    for (int i = 0; i < 49; ++i) points.push_back({-24.0f + 8 * (i % 7), 0, -24.0f + 8 * (i / 7)});
    return points;
}

// Makes a trigger box, which reports contacts without blocking the way. It has to be added while
// the scene is being built, through the extra hook of openMatch.
GameObject& addHidingSpot(Scene& s, Vec3 center, Vec3 size) {
    GameObject& spot = s.create("HidingSpot");
    spot.tag = "HidingSpot";
    spot.transform().localPosition = center;
    auto& volume = spot.addComponent<BoxCollider>();
    volume.size = size;
    volume.isTrigger = true;
    volume.staticBody = true;
    return spot;
}

class Opponent : public CharacterScene {
protected:
    NavMeshAgent& body() { return *opponent().getComponent<NavMeshAgent>(); }
    // Valid as the hiding place in seek matches. In hide matches the same list is shuffled into a
    // patrol order.
    Vec3 chosenPlace() { return director().hidingPoints[director().randomHidingSpot]; }
};

// Follows the whole hiding phase: walking, crouching at the first spot touched, the start of the
// seeking phase and the move to the chosen place. The strip is 120 m wide, so whichever of the 14
// places was drawn, the way there crosses it.
TEST_F(Opponent, HidingItWalksToItsPlaceCrouchesInTheFirstSpotAndIsPutAtItsPlace) {
    openMatch({.mode = Mode::seek,
               .playerAt = {0, 0, -30},
               .opponent = true,
               .hidingPoints = rowOfPlaces(),
               .extra = [](Scene& s) {
                   // Across every way north: the first spot it walks into.
                   addHidingSpot(s, {0, 1, 20}, {120, 2, 2});
               }});
    EXPECT_NEAR(flatDistance(body().destination(), chosenPlace()), 0, 0.1f);
    EXPECT_TRUE(anim(opponent()).getBool("walking"));
    EXPECT_FALSE(match().isPlayerControllable);

    // Keeps the position from before each step, because the step that makes it crouch may also
    // have put it at its place already. The strip's near face is at z = 19, so a value near 18.6
    // means it stopped there and not at z = 40.
    float lastZ = pos(opponent()).z;
    for (int i = 0; i < 1000 && !anim(opponent()).getBool("crouch"); ++i) {
        lastZ = pos(opponent()).z;
        step();
    }
    ASSERT_TRUE(anim(opponent()).getBool("crouch"));
    // It crouched on reaching the strip, on its way and short of its place.
    EXPECT_NEAR(lastZ, 18.6f, 0.5f);
    EXPECT_FALSE(anim(opponent()).getBool("walking"));
    // With the agent switched off nothing steers the body any more, and the 50 steps at the end
    // check that it stays at its place.
    EXPECT_FALSE(body().enabled());
    EXPECT_TRUE(GameManager::gameStart);
    EXPECT_TRUE(match().isPlayerControllable);

    // Put at its place by the director, in this frame or the next.
    step();
    EXPECT_NEAR(distance(pos(opponent()), chosenPlace()), 0, 1e-3f);
    step(50);
    EXPECT_NEAR(distance(pos(opponent()), chosenPlace()), 0, 1e-3f);
}

// There is no hiding spot in this scene, so nothing but the button can end the walk early.
TEST_F(Opponent, SkippingTheHidingPhasePutsItAtItsPlaceAtOnce) {
    openMatch({.mode = Mode::seek,
               .playerAt = {0, 0, -30},
               .opponent = true,
               .hidingPoints = rowOfPlaces()});
    step(3);
    // The places are at least 40 m away, and after three steps more than 30 m must remain.
    // Arriving one step after the button can then be no result of walking.
    ASSERT_GT(flatDistance(pos(opponent()), chosenPlace()), 30);
    match().SkipButton();
    step();
    EXPECT_NEAR(flatDistance(pos(opponent()), chosenPlace()), 0, 0.05f);
    step(50);
    EXPECT_NEAR(flatDistance(pos(opponent()), chosenPlace()), 0, 0.05f);
}

TEST_F(Opponent, ChoosesAmongTheFirstFiveBodiesAndTheFourteenHidingPlaces) {
    std::vector<std::string> bodies;
    for (const CharacterLook& b : catalog->opponents) bodies.push_back(b.name);
    bodies.push_back(bodies.front());  // a sixth entry, never to be chosen
    for (int seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        // Seeded before the match is opened, since both choices are made while it opens. Each seed
        // gives a different but repeatable draw.
        Random::seed(seed);
        openMatch({.mode = Mode::seek,
                   .playerAt = {0, 0, -30},
                   .opponent = true,
                   .hidingPoints = rowOfPlaces(),
                   .opponentTemplates = bodies});
        NPC_AI& d = director();
        EXPECT_LT(d.randomAgent, 5);
        EXPECT_LT(d.randomHidingSpot, 14);
        ASSERT_TRUE(d.agent);
        // An instantiated object carries its template's name with "(Clone)" added, which ties the
        // chosen index to the body that was really created.
        EXPECT_EQ(d.agent->name, bodies[d.randomAgent] + "(Clone)");
        EXPECT_EQ(GameManager::npc_agent.get(), d.agent.get());
    }
}

// The scene asks for an opponent, but online neither an object with its tag nor the manager's
// handle may exist.
TEST_F(Opponent, ThereIsNoneOnline) {
    ScriptedRoom room;
    MultiplayerClient::setCurrent(&room);
    ConnectAndJoinRandom::MultiplayerGame = true;
    openMatch({.mode = Mode::seek, .opponent = true, .hidingPoints = rowOfPlaces()});
    step(3);
    EXPECT_TRUE(findGameObjectsWithTag("NPC").empty());
    EXPECT_FALSE(GameManager::npc_agent);
}

// Each place of its round is one of the three nearest to the one before that it has not
// searched yet, starting from where it counted.
void expectSearchesOutward(const std::vector<Vec3>& round, Vec3 from) {
    for (std::size_t i = 0; i < round.size(); ++i) {
        std::size_t nearer = 0;
        for (std::size_t j = i + 1; j < round.size(); ++j)
            if (flatDistance(round[j], from) < flatDistance(round[i], from) - 1e-3f) ++nearer;
        EXPECT_LT(nearer, 3u) << "place " << i << " of the round";
        from = round[i];
    }
}

TEST_F(Opponent, SeekingItSearchesOutwardFromItsStartAndStartsAgainAfterTheFortyNinthSpot) {
    const Vec3 spot{40, 0, 40};
    const Vec3 start{4, 0, 4};  // between the grid's points
    std::vector<Vec3> shuffled;
    for (int seed = 1; seed <= 3; ++seed) {
        Random::seed(seed);
        openMatch({.mode = Mode::hide,
                   .playerAt = {-50, 0, -50},
                   .opponent = true,
                   .opponentAt = start,
                   .hidingPoints = patrolGrid(),
                   .extra = [&](Scene& s) {
                       addHidingSpot(s, spot, {4, 2, 4});
                   }});
        EXPECT_TRUE(anim(opponent()).getBool("idle"));
        GameManager::gameStart = true;
        step();
        EXPECT_NE(director().hidingPoints, shuffled) << "the same round as the match before";
        shuffled = director().hidingPoints;
        expectSearchesOutward(shuffled, start);
    }
    auto key = [](Vec3 a, Vec3 b) { return std::tie(a.x, a.z) < std::tie(b.x, b.z); };
    std::vector<Vec3> sortedShuffle = shuffled, original = patrolGrid();
    std::sort(sortedShuffle.begin(), sortedShuffle.end(), key);
    std::sort(original.begin(), original.end(), key);
    EXPECT_EQ(sortedShuffle, original);
    EXPECT_NEAR(flatDistance(body().destination(), shuffled[0]), 0, 0.1f);
    EXPECT_TRUE(anim(opponent()).getBool("walking"));

    for (int passage = 1; passage <= 49; ++passage) {
        SCOPED_TRACE(passage);
        place(opponent(), spot);
        step();
        const int expected = passage % 49;
        EXPECT_EQ(NPC_AI::counter, expected);
        EXPECT_NEAR(flatDistance(body().destination(), shuffled[expected]), 0, 0.1f);
        // Between the grid's points: arriving at its patrol point would move it on as well.
        place(opponent(), start);
        step();
    }
}

TEST_F(Opponent, SeekingItMovesOnWhenItReachesAPatrolPointOutsideEveryHidingSpot) {
    openMatch({.mode = Mode::hide,
               .playerAt = {-50, 0, -50},
               .opponent = true,
               .hidingPoints = patrolGrid()});
    GameManager::gameStart = true;
    step();
    const std::vector<Vec3> shuffled = director().hidingPoints;
    for (int point = 0; point < 3; ++point) {
        SCOPED_TRACE(point);
        EXPECT_EQ(NPC_AI::counter, point);
        // Ends as soon as the counter moves on, or after 1800 steps, so an opponent that gets
        // stuck fails the checks below instead of looping forever.
        for (int i = 0; i < 60 * 30 && NPC_AI::counter == point; ++i) step();
        // The counter has just changed, so this measures how near it came before turning: less
        // than 1 m from the point it was walking to.
        EXPECT_LT(flatDistance(pos(opponent()), shuffled[point]), 1.0f);
        EXPECT_NEAR(flatDistance(body().destination(), shuffled[point + 1]), 0, 0.1f);
    }
}

TEST_F(Opponent, SeekingItChasesThePlayerWithinRangeAndReturnsToItsPatrol) {
    openMatch({.mode = Mode::hide,
               .playerAt = {0, 0, -10},
               .opponent = true,
               .hidingPoints = patrolGrid()});
    GameManager::gameStart = true;
    NPC_AI::playerInRange = true;
    step();
    EXPECT_NEAR(flatDistance(body().destination(), pos(player())), 0, 0.1f);
    place(player(), {6, 0, -12});
    step();
    EXPECT_NEAR(flatDistance(body().destination(), {6, 0, -12}), 0, 0.1f);

    place(player(), {-50, 0, -50});
    NPC_AI::playerInRange = false;
    step();
    // First where it saw the player last, then its round again.
    EXPECT_NEAR(flatDistance(body().destination(), {6, 0, -12}), 0, 0.1f);
    for (int i = 0; i < 60 * 10 && flatDistance(pos(opponent()), {6, 0, -12}) > 0.5f; ++i) step();
    step(2);
    EXPECT_NEAR(flatDistance(body().destination(), director().hidingPoints[NPC_AI::counter]), 0,
                0.1f);
}

// Within reach it sees a hider in the open, but one inside a hiding spot only from close by;
// having lost sight of a hider it searches where it saw them last.
TEST_F(Opponent, SeekingItSeesAHiderInsideASpotOnlyFromCloseBy) {
    struct Row {
        const char* what;
        bool inSpot;
        float apart;
        bool sees;
    };
    for (const Row& row : {Row{"in the open", false, 10, true}, Row{"in a spot", true, 10, false},
                           Row{"in a spot, close by", true, 3.5f, true}}) {
        SCOPED_TRACE(row.what);
        const Vec3 hider{-20, 0, -20};
        openMatch({.mode = Mode::hide,
                   .playerAt = hider,
                   .opponent = true,
                   .opponentAt = hider + Vec3{row.apart, 0, 0},
                   .hidingPoints = patrolGrid(),
                   .extra = [&](Scene& s) {
                       if (row.inSpot) addHidingSpot(s, hider + Vec3{0, 1.5f, 0}, {3, 3, 3});
                   }});
        GameManager::gameStart = true;
        NPC_AI::playerInRange = true;
        step();
        const bool chases = flatDistance(body().destination(), hider) < 0.1f;
        EXPECT_EQ(chases, row.sees);
    }

    // Seen in the open, then gone into a spot: it goes where the hider was last seen.
    const Vec3 seenAt{-20, 0, -20}, spot{-12, 0, -20};
    openMatch({.mode = Mode::hide,
               .playerAt = seenAt,
               .opponent = true,
               .opponentAt = {-20, 0, -8},
               .hidingPoints = patrolGrid(),
               .extra = [&](Scene& s) {
                   addHidingSpot(s, spot + Vec3{0, 1.5f, 0}, {3, 3, 3});
               }});
    GameManager::gameStart = true;
    NPC_AI::playerInRange = true;
    step();
    place(player(), spot);
    step(5);
    EXPECT_NEAR(flatDistance(body().destination(), seenAt), 0, 0.1f);
}

// Touches the opponent once before and once after the seeking phase begins; just the second touch
// may end the match.
TEST_F(Opponent, SeekingItCatchesThePlayerOnlyInTheSeekingPhase) {
    openMatch({.mode = Mode::hide,
               .playerAt = {0, 0, -20},
               .opponent = true,
               .hidingPoints = patrolGrid()});
    const Vec3 away{0, 0, -20};
    place(player(), {0.5f, 0, 0});
    step(3);
    EXPECT_FALSE(match().gameOver);
    EXPECT_TRUE(body().enabled());
    EXPECT_FALSE(anim(opponent()).getBool("win"));

    // Moves the player off first, so that the touch after the start is a new contact and not the
    // old one continuing.
    place(player(), away);
    step(2);
    GameManager::gameStart = true;
    step();
    // The opponent has been walking since the phase began, so the touch is placed relative to
    // where it is now and not to its spawn.
    place(player(), pos(opponent()) + Vec3{0.3f, 0, 0});
    step();
    EXPECT_TRUE(match().gameOver);
    EXPECT_FALSE(body().enabled());
    EXPECT_FALSE(anim(opponent()).getBool("walking"));
    EXPECT_TRUE(anim(opponent()).getBool("win"));
    // The catch ends the match within the opponent's step. The player's pose is looked at one step
    // later, when its character has had time to see that.
    step();
    EXPECT_TRUE(anim(player()).getBool("lose"));
}

}  // namespace
}  // namespace hs::test
