// The characters of an online match: every client's template wears the model its owner chose
// on the carousel, so body and skin call agree, and every client's camera follows its own.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "characters/breathe.hpp"
#include "characters/camera_movement.hpp"
#include "characters/carousel_models.hpp"
#include "characters/player_movement.hpp"
#include "match/match_fixture.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/physics/character_controller.hpp"
#include "platform/render/renderers.hpp"
#include "support/scripted_room.hpp"

namespace hs {
namespace {

class OnlineCharacters : public test::MatchFixture {
protected:
    test::ScriptedRoom room;

    GameManager& join(bool master) {
        room.master = master;
        room.localActor = master ? 1 : 2;
        MultiplayerClient::setCurrent(&room);
        ConnectAndJoinRandom::MultiplayerGame = true;
        return play(0);
    }
    void TearDown() override {
        ConnectAndJoinRandom::MultiplayerGame = false;
        MultiplayerClient::setCurrent(nullptr);
    }
};

TEST_F(OnlineCharacters, TemplateNWearsTheModelOfCarouselIndexNMinusOne) {
    join(true);
    for (int index = 0; index < 6; ++index) {
        for (const char* prefix : {"Character", "Ene"}) {
            const std::string name = fmt::format("{}{:02}", prefix, index + 1);
            SCOPED_TRACE(name);
            GameObject* copy = test::ScriptedRoom::copyOwnedBy(2, name);
            ASSERT_NE(copy, nullptr);
            auto* body = copy->getComponentInChildren<FigureRenderer>();
            auto* controller = copy->getComponent<PlayerMovement>();
            ASSERT_TRUE(body && controller);
            // The first skin of the model the skin call names is what the template wears.
            const Material* skin = controller->skinMaterial(kCarouselModels[index], 1);
            ASSERT_NE(skin, nullptr);
            EXPECT_EQ(body->material.colors, skin->colors);
            EXPECT_EQ(copy->compareTag("NPC"), std::string(prefix) == "Ene");
        }
    }
}

TEST_F(OnlineCharacters, AHidersCameraFollowsItsOwnCharacterNotTheSeekers) {
    // The seeker's copy is already in the scene when the hider's own character is created.
    store->setInt("SelectedCharacter", 1);
    GameManager& hider = join(false);
    GameObject* seeker = test::ScriptedRoom::copyOwnedBy(1, "Character01", {30, 0, 30});
    ASSERT_NE(seeker, nullptr);
    frames(5);
    ASSERT_TRUE(GameManager::npc_agent);
    GameObject& own = *GameManager::npc_agent;
    EXPECT_EQ(own.name, "Ene02(Clone)");
    EXPECT_EQ(hider.cameraScript->playerMovement.get(), own.getComponent<PlayerMovement>());
    auto* ease = hider.cameraScript->targetObject->getComponent<Breathe>();
    ASSERT_TRUE(ease && ease->target);
    EXPECT_EQ(&ease->target->transform().parent()->gameObject(), &own);
}

}  // namespace
}  // namespace hs

namespace hs {
namespace {

// Copies carry their owner's mover as a solid capsule: walking into one must still be a touch.
TEST_F(OnlineCharacters, TheSeekerWalkingIntoAHidersCopyFindsIt) {
    join(true);
    frames(2);
    GameObject& seeker = *GameManager::player;
    const Vec3 start = seeker.transform().position();
    // Toward the open middle of the world: the start faces away from it, toward the edge.
    Vec3 ahead = Vec3{} - start;
    ahead.y = 0;
    ahead = ahead.normalized();
    GameObject* hider = test::ScriptedRoom::copyOwnedBy(2, "Ene01", start + ahead * 4);
    ASSERT_NE(hider, nullptr);
    GameManager::gameStart = true;
    auto* mover = seeker.getComponent<CharacterController>();
    for (int i = 0; i < 120 && !GameManager::foundNPC; ++i) {
        mover->move(ahead * (12.0f / 60));
        frames(1);
    }
    EXPECT_TRUE(GameManager::foundNPC)
        << "stopped " << distance(seeker.transform().position(), hider->transform().position())
        << " m from the hider";
    EXPECT_EQ(PlayerMovement::NPC_Id, 2);
}

}  // namespace
}  // namespace hs
