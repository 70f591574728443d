// Trigger contacts of the characters (finding a hider, wading) and the skin calls of online
// matches.
#include <fmt/format.h>

#include "character_scene.hpp"
#include "frontend/character_material.hpp"

namespace hs::test {
namespace {

using Mode = GameManager::gameMode;

using Contacts = CharacterScene;

// Goes through three touches by the same copy: one in the hiding phase, the same one carried over
// into the seeking phase, and a new one. Just the last may set foundNPC and the two ids, so what
// counts is the moment a contact begins, not that the two overlap.
TEST_F(Contacts, OnlyATouchBegunInTheSeekingPhaseFindsTheHider) {
    ScriptedRoom room;  // this client seeks as actor 1; the hider is actor 2
    MultiplayerClient::setCurrent(&room);
    ConnectAndJoinRandom::MultiplayerGame = true;
    openMatch({.mode = Mode::seek});
    GameObject* hider = ScriptedRoom::copyOwnedBy(2, "Ene02", {10, 0, 0});
    ASSERT_TRUE(hider);
    step();
    // The hider's copy is steered by its owner, but still feels contacts here.
    EXPECT_FALSE(hider->getComponent<PlayerMovement>()->enabled());

    // The copy was created at the same place as away, so moving it back there ends the touch and
    // allows a new one to begin.
    const Vec3 touching{0.5f, 0, 0}, away{10, 0, 0};
    auto expectNoContact = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(GameManager::foundNPC);
        EXPECT_EQ(PlayerMovement::Player_Id, -1);
        EXPECT_EQ(PlayerMovement::NPC_Id, -1);
    };
    place(*hider, touching);
    step(3);
    expectNoContact("touching in the hiding phase");
    // The copy isn't moved here. The contact from the hiding phase simply goes on, and no new one
    // begins for the game to react to.
    GameManager::gameStart = true;
    step(3);
    expectNoContact("the same touch after the seeking phase began");

    // The old contact has to end before another can begin, hence the trip away and back. After
    // that a single step is enough for the find.
    place(*hider, away);
    step(3);
    place(*hider, touching);
    step();
    EXPECT_TRUE(GameManager::foundNPC);
    // The ids are actor numbers: 1 is this client, 2 the owner of the touched copy. While nobody
    // is touched both hold -1.
    EXPECT_EQ(PlayerMovement::Player_Id, 1);
    EXPECT_EQ(PlayerMovement::NPC_Id, 2);

    place(*hider, away);
    step();
    expectNoContact("after stepping away");
}

// Speed and splash follow different rules: the speed depends on being in the water, the splash on
// being in it and walking. The walk along +x therefore includes a halt halfway through.
TEST_F(Contacts, WaterSlowsToEightSplashesOnlyWhileWalkingAndLeavingRestoresTwelve) {
    openMatch({.mode = Mode::hide, .extra = [](Scene& s) {
                   GameObject& water = s.create("Ocean");
                   water.tag = "Ocean";
                   // With a size of 6 along x the volume reaches from x = 7 to x = 13, so the
                   // waits below end inside it (past 9) and clear of it (past 14).
                   water.transform().localPosition = {10, 0.5f, 0};
                   auto& volume = water.addComponent<BoxCollider>();
                   volume.size = {6, 1, 20};
                   volume.isTrigger = true;
                   volume.staticBody = true;
               }});
    PlayerMovement& walker = controls();
    walker.speed = 5;  // whatever the template's speed, the shore sets 12
    GameObject& splash = *walker.WaterSplash;
    auto walkUntilPast = [&](float x) {
        // The limit of 500 steps ends the loop for a walker that is stuck or walks the wrong way,
        // and the expectations after it then fail instead of the test hanging.
        for (int i = 0; i < 500 && pos(player()).x < x; ++i) step();
    };

    Input::setJoystick("Movement", 1, 0);
    walkUntilPast(9);
    EXPECT_FLOAT_EQ(walker.speed, 8);
    EXPECT_TRUE(splash.activeSelf());

    Input::setJoystick("Movement", 0, 0);
    step(3);
    EXPECT_FALSE(splash.activeSelf());
    // Standing still hides the splash but doesn't give the speed back, since the walker is still
    // inside the volume.
    EXPECT_FLOAT_EQ(walker.speed, 8);

    Input::setJoystick("Movement", 1, 0);
    step(3);
    EXPECT_TRUE(splash.activeSelf());
    walkUntilPast(14);
    step(3);
    // The speed was 5 before the water, so 12 shows that leaving sets a fixed value and doesn't
    // bring back an earlier one.
    EXPECT_FLOAT_EQ(walker.speed, 12);
    EXPECT_FALSE(splash.activeSelf());
}

// One case of the skin choice: what is saved and who owns the character, then the call and the
// counter expected after one step.
struct Skin {
    const char* name;
    bool online;
    bool owned;
    // The saved index isn't the number in the call: in the rows below 1 gives Char04, 2 gives
    // Char02, 3 gives Char05 and 5 gives Char06.
    int selected;
    const char* colourKey;  // null: never saved
    int colour;
    const char* call;  // null: no call
    // The counter is 1 before the character appears. It ends at 0 if this client's own character
    // starts over without sending, at 1 if a call was sent, and stays 1 for a copy owned by
    // somebody else.
    int breakFromCode;
};

void PrintTo(const Skin& s, std::ostream* os) {
    *os << s.name;
}

class Skins : public CharacterScene, public ::testing::WithParamInterface<Skin> {};

TEST_P(Skins, OwnCharacterAnnouncesTheSavedSkinOnce) {
    const Skin& k = GetParam();
    ScriptedRoom room;
    if (k.online) {
        MultiplayerClient::setCurrent(&room);
        ConnectAndJoinRandom::MultiplayerGame = true;
    }
    openMatch({.spawnPlayer = false});
    // These values are written after the match is opened and before the character exists, so they
    // are in place when it takes its first step.
    saved->setInt("SelectedCharacter", k.selected);
    if (k.colourKey) saved->setInt(k.colourKey, k.colour);
    saved->setInt("BreakFromCode", 1);  // a new character starts over

    GameObject* character = ScriptedRoom::copyOwnedBy(k.owned ? room.localActor : 2, "Character04");
    ASSERT_TRUE(character);
    auto& figure = *character->getComponent<FigureRenderer>();
    // Taken by value before the step, because the step may replace the material's name and the
    // cases without a call compare against the old one.
    const std::string templateSkin = figure.material.name;
    step();

    std::vector<std::string> sent;
    // Other calls may be recorded in the room too, so just the skin calls are picked out.
    // Comparing the whole list below then fails on a missing call, a wrong one or a second one.
    for (const auto& c : room.calls) {
        if (c.method.starts_with("SetChar")) {
            sent.push_back(c.method);
            EXPECT_EQ(c.target, RpcTarget::All);
        }
    }
    EXPECT_EQ(sent, k.call ? std::vector<std::string>{k.call} : std::vector<std::string>{});
    EXPECT_EQ(saved->getInt("BreakFromCode"), k.breakFromCode);
    // The sender's own copy wears the announced skin at once.
    std::string expected = templateSkin;
    // Dropping the seven letters of "SetChar" turns SetChar05Material02 into
    // Character05Material02, the name of the material.
    if (k.call) expected = "Character" + std::string(k.call).substr(7);
    EXPECT_EQ(figure.material.name, expected);
}

// With no colour saved the first material is chosen. Colour 7 has no call, so the figure keeps its
// template's skin, as it does offline and on another player's copy.
INSTANTIATE_TEST_SUITE_P(
    Choices, Skins,
    ::testing::Values(
        Skin{"CarouselThreeColourTwo", true, true, 3, "Char05ShirtColor", 2, "SetChar05Material02",
             1},
        Skin{"NoColourSaved", true, true, 2, nullptr, 0, "SetChar02Material01", 1},
        Skin{"ColourOne", true, true, 1, "Char04ShirtColor", 1, "SetChar04Material01", 1},
        Skin{"LastModelColourThree", true, true, 5, "Char06ShirtColor", 3, "SetChar06Material03",
             1},
        Skin{"ColourSevenSendsNothing", true, true, 3, "Char05ShirtColor", 7, nullptr, 0},
        Skin{"AnotherPlayersCopySendsNothing", true, false, 3, "Char05ShirtColor", 2, nullptr, 1},
        Skin{"Offline", false, true, 3, "Char05ShirtColor", 2, nullptr, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Offline no call is made: the character wears its model's shared material, which the
// selection screen set, in this match and in the next (a restart builds it again).
TEST_F(Contacts, OfflineCharacterWearsTheSkinChosenOnTheSelectionScreen) {
    openMatch({.spawnPlayer = false});
    auto shared = CharacterMaterial::shared(5);
    ASSERT_TRUE(shared);
    shared->setMainTexture(catalog->players[4].skins[2]);
    for (int match = 0; match < 2; ++match) {
        GameObject* character = Engine::current().instantiate("Character05");
        ASSERT_TRUE(character);
        EXPECT_EQ(character->getComponent<FigureRenderer>()->material.name,
                  "Character05Material03");
    }
    GameObject* character = Engine::current().instantiate("Character05");
    shared->setMainTexture(catalog->players[4].skins[1]);
    EXPECT_EQ(character->getComponent<FigureRenderer>()->material.name, "Character05Material02");
}

// All 18 calls go to one figure in turn, so each has to replace the material left by the call
// before it.
TEST_F(Contacts, EverySkinCallPutsItsOwnMaterialOnTheCopy) {
    openMatch({.spawnPlayer = false});
    GameObject* character = Engine::current().instantiate("Character01");
    ASSERT_TRUE(character);
    auto& identity = *character->getComponent<NetworkIdentity>();
    auto& figure = *character->getComponent<FigureRenderer>();
    for (int model = 1; model <= 6; ++model)
        for (int skin = 1; skin <= 3; ++skin) {
            // Both numbers are padded to two digits: model 4 with skin 2 gives 04Material02, which
            // is shared by the call's name and the material's.
            const std::string suffix = fmt::format("{:02}Material{:02}", model, skin);
            ASSERT_TRUE(deliverRpc(identity, "SetChar" + suffix));
            EXPECT_EQ(figure.material.name, "Character" + suffix);
        }
}

}  // namespace
}  // namespace hs::test

namespace hs::test {
namespace {

// The drawing backend poses a figure only through its table: a parameter the game sets but the
// table does not bind would leave the character standing still.
TEST_F(Contacts, EveryAnimatorParameterOfACharacterPosesItsFigure) {
    openMatch({.spawnPlayer = false});
    for (const std::string& name :
         {std::string("Character01"), std::string("Ene03"), catalog->opponents.front().name}) {
        Engine& current = Engine::current();
        GameObject* character = current.hasNetworkTemplate(name)
                                    ? current.instantiateNetworked(name, {}, Quat{})
                                    : current.instantiate(name);
        ASSERT_TRUE(character) << name;
        auto* figure = character->getComponent<FigureRenderer>();
        auto* animator = character->getComponent<Animator>();
        ASSERT_TRUE(figure && animator) << name;
        for (const auto& entry : animator->parameters()) {
            const std::string& parameter = entry.first;
            if (parameter == "idle") continue;  // standing is what a figure does unposed
            const bool bound = std::any_of(figure->poses.begin(), figure->poses.end(),
                                           [&](auto& b) { return b.parameter == parameter; });
            EXPECT_TRUE(bound) << name << ": \"" << parameter << "\" poses nothing";
        }
        EXPECT_FALSE(figure->footstepSound.empty()) << name;
    }
}

}  // namespace
}  // namespace hs::test
