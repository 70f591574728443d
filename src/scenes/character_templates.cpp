#include "scenes/character_templates.hpp"

#include <fmt/format.h>

#include "characters/carousel_models.hpp"
#include "characters/character_name.hpp"
#include "characters/layers.hpp"
#include "frontend/character_material.hpp"
#include "platform/animation/animator.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/physics/character_controller.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

namespace {

constexpr float kCameraPointHeight = 1.6f;

void addFigure(GameObject& root, const CharacterLook& look) {
    auto& figure = root.addComponent<FigureRenderer>();
    figure.build = look.build;
    figure.height = look.height;
    // The first skin is the starting one, so a look must list at least one.
    figure.material = look.skins.front();
    bindCharacterPoses(figure);
    root.addComponent<CharacterName>().displayName = look.displayName;
}

// The contact volume: the box the match switches off once it is decided.
void addContactBox(GameObject& root, const BodySettings& body) {
    auto& box = root.addComponent<BoxCollider>();
    box.size = body.box;
    // Lifts the box by half its height so that it stands on the root's origin: a box 1.8 high is
    // centred at 0.9 and spans 0 to 1.8.
    box.center = {0, body.box.y / 2, 0};
    box.isTrigger = true;
}

// Serves offline players, online seekers and online hiders alike; only the tag tells them apart.
void buildPlayable(GameObject& root, const CharacterCatalog& cat, const CharacterLook& look,
                   const char* tag) {
    root.tag = tag;
    root.layer = kCharacterLayer;
    auto& mover = root.addComponent<CharacterController>();
    mover.radius = cat.body.capsuleRadius;
    mover.height = cat.body.capsuleHeight;
    mover.center = {0, cat.body.capsuleHeight / 2, 0};
    mover.stepOffset = cat.body.stepOffset;
    mover.slopeLimit = cat.body.slopeLimit;
    addContactBox(root, cat.body);
    auto& anim = root.addComponent<Animator>();
    // Spell these as in bindCharacterPoses, which ties the same names to poses.
    for (const char* p : {"walking", "crouch", "win", "WinMale", "lose"}) anim.defineBool(p);
    addFigure(root, look);
    GameObject& splash = root.scene().create("WaterSplash", &root);
    auto& spray = splash.addComponent<ShapeRenderer>();
    spray.effect = ShapeRenderer::Effect::Spray;
    spray.effectSound = "splash";
    spray.shape = ShapeRenderer::Shape::Cone;
    spray.size = {1.6f, 0.6f, 1.6f};
    spray.offset = {0, 0.3f, 0};
    spray.material.colors["base"] = {0.85f, 0.93f, 1.0f, 0.8f};
    // Left inactive so that a new character does not spray; a splash is shown by activating this
    // child.
    splash.setActive(false);
    // Offline copies get this too, since both template sets share this builder.
    root.addComponent<NetworkIdentity>();
    // The mark the third-person camera follows. Online every client's camera follows its own
    // character, seeker or hider, so both kinds carry one.
    GameObject& mark = root.scene().create("CameraPoint", &root);
    mark.tag = "CameraPoint";
    mark.transform().localPosition = {0, kCameraPointHeight, 0};
}

// The computer's body is moved by a NavMeshAgent instead of a CharacterController, and has no
// splash, network identity or camera mark.
void buildOpponent(GameObject& root, const CharacterCatalog& cat, const CharacterLook& look) {
    root.tag = "NPC";
    root.layer = kCharacterLayer;
    addContactBox(root, cat.body);
    auto& anim = root.addComponent<Animator>();
    for (const char* p : {"walking", "idle", "crouch", "win"}) anim.defineBool(p);
    auto& agent = root.addComponent<NavMeshAgent>();
    const AgentSettings& a = cat.opponentAgent;
    agent.speed = a.speed;
    agent.acceleration = a.acceleration;
    agent.angularSpeed = a.angularSpeed;
    agent.stoppingDistance = a.stoppingDistance;
    agent.radius = a.radius;
    agent.height = a.height;
    addFigure(root, look);
}

}  // namespace

void bindCharacterPoses(FigureRenderer& figure) {
    using P = FigurePose;
    // The menu's characters: the boys' emote waves, the girls' dances.
    figure.poses = {{"walking", P::Walk, ""},     {"crouch", P::Crouch, ""},
                    {"win", P::Cheer, "fanfare"}, {"WinMale", P::FistPump, "fanfare"},
                    {"lose", P::Slump, "lament"}, {"BoyEmo_1", P::Wave, ""},
                    {"GirlEmo_1", P::Dance, ""}};
    figure.footstepSound = "footstep";
}

void registerCharacterTemplates(Engine& engine, std::shared_ptr<const CharacterCatalog> catalog,
                                CharacterBehaviours behaviours) {
    auto playable = [catalog, behaviours](const CharacterLook* look, const char* tag) {
        return [catalog, behaviours, look, tag](GameObject& root) {
            buildPlayable(root, *catalog, *look, tag);
            if (behaviours.player) behaviours.player(root, *catalog);
        };
    };
    // Offline the templates are named by model, and the match picks them by carousel index.
    // No skin call is made offline: the character wears the model's shared material, which
    // the selection screen has set (or the saved skin when the run has not shown it yet).
    for (std::size_t i = 0; i < catalog->players.size(); ++i) {
        const CharacterLook* look = &catalog->players[i];
        const int model = static_cast<int>(i) + 1;
        engine.addTemplate(fmt::format("Character{:02}", model), [build = playable(look, "Player"),
                                                                  look, model](GameObject& root) {
            build(root);
            if (auto* figure = root.getComponent<FigureRenderer>())
                if (auto m = CharacterMaterial::sharedWithSavedSkin(model, look->skins))
                    m->use(*figure);
        });
    }
    // Online the names carry the carousel index plus one, so template N must wear the model
    // at carousel index N - 1: the body then matches the skin call its owner sends.
    for (std::size_t n = 1; n <= std::size(kCarouselModels); ++n) {
        const auto model = static_cast<std::size_t>(kCarouselModels[n - 1]);
        if (model > catalog->players.size()) continue;
        const CharacterLook* look = &catalog->players[model - 1];
        engine.addNetworkTemplate(fmt::format("Character{:02}", n), playable(look, "Player"));
        engine.addNetworkTemplate(fmt::format("Ene{:02}", n), playable(look, "NPC"));
    }
    for (const CharacterLook& look : catalog->opponents) {
        const CharacterLook* l = &look;
        engine.addTemplate(look.name, [catalog, l, behaviours](GameObject& root) {
            buildOpponent(root, *catalog, *l);
            if (behaviours.opponent) behaviours.opponent(root, *catalog);
        });
    }
}

}  // namespace hs
