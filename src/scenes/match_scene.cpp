#include "scenes/match_scene.hpp"

#include "characters/big_splash.hpp"
#include "characters/breathe.hpp"
#include "characters/camera_movement.hpp"
#include "characters/camera_target.hpp"
#include "characters/npc_ai.hpp"
#include "characters/small_splash.hpp"
#include "frontend/audio_controller.hpp"
#include "frontend/beacon.hpp"
#include "frontend/edge_hint.hpp"
#include "frontend/hiding_spot_marker.hpp"
#include "frontend/tutorial.hpp"
#include "match/catch_camera.hpp"
#include "match/game_manager.hpp"
#include "match/heartbeat.hpp"
#include "online/away_notice.hpp"
#include "platform/audio/audio.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_root.hpp"
#include "scenes/match_hud.hpp"
#include "scenes/screen_files.hpp"

namespace hs {

namespace {

// Carousel index -> template: models 01 to 03 are the boys, 04 to 06 the girls, and the
// carousel alternates them.
const std::vector<std::string> kCarouselTemplates = {"Character01", "Character04", "Character02",
                                                     "Character05", "Character03", "Character06"};
const std::vector<std::string> kOpponentTemplates = {"Opponent01", "Opponent02", "Opponent03",
                                                     "Opponent04", "Opponent05"};
// The match controller's identity is fixed in the scene, so it is the same on every client.
constexpr int kMatchControllerViewId = 1;

GameObject& effect(Scene& scene, const char* name, GameObject& parent, Vec3 size, Color color) {
    GameObject& o = scene.create(name, &parent);
    auto& r = o.addComponent<ShapeRenderer>();
    r.shape = ShapeRenderer::Shape::Sphere;
    r.size = size;
    r.material.colors["base"] = color;
    o.setActive(false);
    return o;
}

// The world's music (switched by the settings like the menu's) and its ambience, looping,
// and the heartbeat, which beats on the HUD's heart too.
void sounds(Scene& scene, const std::string& environment, GameObject& hud) {
    GameObject& music = scene.create("BackgroundMusic");
    auto& tune = music.addComponent<AudioSource>();
    tune.clip = "music_" + environment;
    tune.loop = true;
    tune.playOnAwake = true;
    tune.volume = 0.5f;
    music.addComponent<AudioController>();
    auto& air = scene.create("Ambience").addComponent<AudioSource>();
    air.clip = "ambience_" + environment;
    air.loop = true;
    air.playOnAwake = true;
    air.volume = 0.6f;
    GameObject& heart = scene.create("Heartbeat");
    heart.addComponent<AudioSource>().clip = "heartbeat";
    auto& beat = heart.addComponent<Heartbeat>();
    if (Transform* cue = hud.transform().find("WarmthContainer")) {
        beat.cue = cue->gameObject();
        if (Transform* t = cue->find("HeartbeatPulse"))
            beat.pulse = t->gameObject().getComponent<Picture>();
        if (Transform* t = cue->find("WarmthText"))
            beat.trend = t->gameObject().getComponent<Label>();
    }
}

}  // namespace

void buildMatch(Scene& scene, const GameplayWorld& world, const WorldObjects& objects) {
    const SceneLayout& layout = *world.layout;

    // The camera orbits a target that eases towards the "CameraPoint" mark on the player.
    GameObject& target = scene.create("CameraTarget");
    target.transform().setPosition(objects.playerSpawn->transform().position() + Vec3{0, 1.6f, 0});
    auto& breathe = target.addComponent<Breathe>();
    breathe.amplitude = layout.settings.breatheAmplitude;
    breathe.period = layout.settings.breathePeriod;
    target.addComponent<CameraTarget>();
    auto& big = target.addComponent<Big_Splash>();
    big.BigSplash = &effect(scene, "BigSplash", target, {3, 1.5f, 3}, {0.8f, 0.92f, 1, 0.7f});
    auto& small = target.addComponent<Small_Splash>();
    small.SmallSplash =
        &effect(scene, "SmallSplash", target, {1.5f, 0.8f, 1.5f}, {0.8f, 0.92f, 1, 0.7f});

    auto& camera = objects.mainCamera->addComponent<CameraMovement>();
    objects.mainCamera->addComponent<CatchCamera>();
    camera.targetObject = &target;
    camera.xClampAngle = layout.settings.xClampAngle;
    camera.wallOffsetDistance = layout.settings.wallOffsetDistance;

    GameObject& controller = scene.create("GameManager");
    controller.addComponent<NetworkIdentity>().viewId = kMatchControllerViewId;
    auto& match = controller.addComponent<GameManager>();
    controller.addComponent<AwayNotice>();
    match.cameraScript = &camera;
    match.hideTimer = layout.settings.hideTimer;
    match.seekTimer = layout.settings.seekTimer;
    match.playerCharacters = kCarouselTemplates;
    match.playerSpawnPoint = objects.playerSpawn;
    match.enemySpawnPoint = objects.enemySpawns;
    GameObject& hud = buildMatchHud(scene, match);

    // The first match teaches the controls, its arrows over the match's own controls; the
    // tutorial fades the interface above out.
    const auto lesson = screenLayout("tutorial.json");
    const ScreenLayout::Built taught = lesson->build(scene, {});
    auto& tutorial = taught.behaviour<Tutorial>("Tutorial");
    tutorial.UIRoot = hud.getComponent<UIRoot>();
    tutorial.movementControl = match.movementJoystick;
    tutorial.lookAroundControl = match.cameraJoystick;
    tutorial.hideButtonControl = match.sitButton;
    tutorial.hiderMovementText = "Walk to the marker";  // a hider is shown where to go as well
    auto& marker = taught.behaviour<HidingSpotMarker>("HidingSpotMarker");
    marker.beacon = &buildBeacon(scene, "HidingSpotBeacon");
    marker.hint = &taught.behaviour<EdgeHint>("EdgeHint");
    lesson->logMiswired(taught);
    match.TutorialScript = &tutorial.gameObject();

    sounds(scene, layout.environment, hud);

    GameObject& director = scene.create("NPC_AI");
    auto& ai = director.addComponent<NPC_AI>();
    ai.npcSpawnPoint = objects.opponentSpawn;
    for (Transform* point : objects.hidingPoints->transform().children())
        ai.hidingPoints.push_back(point->position());
    ai.npc_agents = kOpponentTemplates;
}

}  // namespace hs
