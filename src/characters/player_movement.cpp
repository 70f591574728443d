#include "characters/player_movement.hpp"

#include <fmt/format.h>

#include "characters/carousel_models.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/remote_calls.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/physics/character_controller.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/saved_state.hpp"

namespace hs {

namespace {

constexpr float kWaterSpeed = 8;
// Equal to the default speed in BodySettings. Leaving the water restores this constant, not the
// catalog's value, so the two should be changed together.
constexpr float kLandSpeed = 12;

using SkinField = Material PlayerMovement::*;
// Rows are models and columns are skins, both in numeric order. Pointers to members let one lookup
// reach eighteen separate fields.
constexpr SkinField kSkinFields[6][3] = {
    {&PlayerMovement::Character01Material01, &PlayerMovement::Character01Material02,
     &PlayerMovement::Character01Material03},
    {&PlayerMovement::Character02Material01, &PlayerMovement::Character02Material02,
     &PlayerMovement::Character02Material03},
    {&PlayerMovement::Character03Material01, &PlayerMovement::Character03Material02,
     &PlayerMovement::Character03Material03},
    {&PlayerMovement::Character04Material01, &PlayerMovement::Character04Material02,
     &PlayerMovement::Character04Material03},
    {&PlayerMovement::Character05Material01, &PlayerMovement::Character05Material02,
     &PlayerMovement::Character05Material03},
    {&PlayerMovement::Character06Material01, &PlayerMovement::Character06Material02,
     &PlayerMovement::Character06Material03},
};

bool online() {
    return ConnectAndJoinRandom::MultiplayerGame;
}

// Copies of the three boys' templates celebrate with the male win pose.
bool isMaleCopy(const std::string& name) {
    return name == "Character01(Clone)" || name == "Character02(Clone)" ||
           name == "Character03(Clone)";
}

Vec3 flattened(Vec3 v) {
    return {v.x, 0, v.z};
}

}  // namespace

PlayerMovement::PlayerMovement() {
    // endOfMatchPose schedules these two by name, so the strings here and there must stay
    // identical.
    handler("DelayAnimWin", &PlayerMovement::DelayAnimWin);
    handler("DelayAnimLose", &PlayerMovement::DelayAnimLose);
    // The remote-call names of the eighteen skins.
    for (int model = 1; model <= 6; ++model)
        for (int skin = 1; skin <= 3; ++skin)
            handler(rpc::skinCall(model, skin), [this, model, skin] { applySkin(model, skin); });
}

void PlayerMovement::awake() {
    Executed = false;
    keys::BooCounter.set(0);
    anim = gameObject().getComponent<Animator>();
    controller = gameObject().getComponent<CharacterController>();
    if (Camera* main = Camera::main()) pivotTransform = main->gameObject();
    // A new character (also another player's copy) has not announced its skin yet.
    keys::BreakFromCode.set(0);
}

void PlayerMovement::start() {
    setSplash(false);
    Player_Id = -1;
    NPC_Id = -1;
    announceSkin();
}

void PlayerMovement::update() {
    if (online() && PV && !PV->isMine()) {
        // Another client steers this copy; it only keeps its trigger reactions here.
        setEnabled(false);
        return;
    }
    GameManager* match = GameManager::Instance.get();
    if (!match) return;
    if (match->isPlayerControllable) {
        h = Input::joystickAxis("Movement", "Horizontal");
        v = Input::joystickAxis("Movement", "Vertical");
        walking = v != 0 || h != 0;
        orbit = h != 0;
        CalcMovement(h, v);
        HandleRotation();
        setAnim("walking", walking);
    }
    if (!Executed) endOfMatchPose(match->gameOver, match->levelComplete, !match->winHolds());
    if (match->levelComplete || match->gameOver)
        if (auto* box = gameObject().getComponent<BoxCollider>()) box->setEnabled(false);
}

void PlayerMovement::endOfMatchPose(bool gameOver, bool levelComplete, bool matchGoesOn) {
    // Scheduled once: a reset from a stale call could otherwise cut a later pose short.
    auto once = [this](const char* name) {
        if (!isInvoking(name)) invoke(name, 1);
    };
    if (gameOver) {
        setAnim("lose", true);
        once("DelayAnimLose");
    }
    if (!levelComplete) return;
    if (!online()) {
        setAnim(isMaleCopy(gameObject().name) ? "WinMale" : "win", true);
        return;
    }
    setAnim("win", true);
    // Hiders are still out there: strike the pose for a second, then play on.
    if (matchGoesOn) once("DelayAnimWin");
}

void PlayerMovement::fixedUpdate() {
    GameManager* match = GameManager::Instance.get();
    // Gravity is applied beyond this check, so a character that may not be controlled yet does not
    // fall either.
    if (!match || !match->isPlayerControllable || !controller) return;
    // CalcMovement clears y on every call, so the fall speed is kept in ySpeed and written back
    // here before each move.
    movement.y = VerticalSpeed();
    controller->move(movement * Time::deltaTime());
}

void PlayerMovement::CalcMovement(float horizontal, float vertical) {
    movement = Vec3::zero();
    if (horizontal != 0 || vertical != 0)
        movement = pivotForward() * vertical + pivotRight() * horizontal;
    // Any deflection walks at full speed; the stick only picks the direction.
    movement = movement.normalized() * speed;
}

void PlayerMovement::HandleRotation() {
    // A direction of almost no length gives no usable facing, so the previous one is kept.
    // newRotation is empty until the first step, which leaves the starting rotation alone, and is
    // applied again while the character stands.
    if (walking && flattened(movement).lengthSquared() > 1e-8f)
        newRotation = Quat::lookRotation(movement, Vec3::up());
    if (newRotation) transform().setRotation(*newRotation);
}

// Each call integrates gravity over one step, so it must run once per physics step; a second call
// would double the fall. At a gravity of 20, half a second in the air gives -10.
float PlayerMovement::VerticalSpeed() {
    if (controller && controller->isGrounded())
        ySpeed = 0;
    else
        ySpeed -= gravity * Time::deltaTime();
    return ySpeed;
}

Vec3 PlayerMovement::pivotForward() {
    // Looks for the main camera again if awake() found none or the reference has emptied. Without
    // a camera, the stick works along the world axes.
    if (!pivotTransform)
        if (Camera* main = Camera::main()) pivotTransform = main->gameObject();
    return flattened(pivotTransform ? pivotTransform->transform().forward() : Vec3::forward());
}

Vec3 PlayerMovement::pivotRight() {
    if (!pivotTransform)
        if (Camera* main = Camera::main()) pivotTransform = main->gameObject();
    return flattened(pivotTransform ? pivotTransform->transform().right() : Vec3::right());
}

void PlayerMovement::DelayAnimWin() {
    setAnim("win", false);
    setAnim("WinMale", false);
    // levelComplete may still be set on the next update; without this flag the pose would start
    // again at once.
    Executed = true;
}

void PlayerMovement::DelayAnimLose() {
    setAnim("lose", false);
    Executed = true;
}

// ---- contacts ----------------------------------------------------------------------------

void PlayerMovement::onTriggerEnter(GameObject& other) {
    // Only contacts that begin in the seeking phase count as a find.
    if (!GameManager::gameStart || !countsAsFind(other)) return;
    if (compareTag("Player") && other.compareTag("NPC")) {
        GameManager::foundNPC = true;
        Player_Id = ownerActor();
    }
    if (compareTag("NPC") && other.compareTag("Player")) NPC_Id = ownerActor();
}

void PlayerMovement::onTriggerStay(GameObject& other) {
    if ((compareTag("Player") || compareTag("NPC")) && other.compareTag("Ocean")) {
        // Evaluated for as long as the contact lasts, so the splash goes out when the character
        // stands still in the water, while the lower speed remains.
        setSplash(anim && anim->getBool("walking"));
        speed = kWaterSpeed;
    }
}

void PlayerMovement::onTriggerExit(GameObject& other) {
    if (!compareTag("Player") && !compareTag("NPC")) return;
    if (other.compareTag("Ocean")) {
        setSplash(false);
        speed = kLandSpeed;
    }
    if (!countsAsFind(other)) return;
    if (compareTag("Player") && other.compareTag("NPC")) {
        GameManager::foundNPC = false;
        Player_Id = -1;
    }
    if (compareTag("NPC") && other.compareTag("Player")) NPC_Id = -1;
}

bool PlayerMovement::countsAsFind(GameObject& other) const {
    const auto* theirs = other.getComponent<PlayerMovement>();
    return !out && !(theirs && theirs->out);
}

int PlayerMovement::ownerActor() const {
    // A character without an identity reports 0, which stays distinct from the -1 of no contact.
    return PV ? PV->ownerActor : 0;
}

void PlayerMovement::setAnim(const char* parameter, bool value) {
    if (anim) anim->setBool(parameter, value);
}

void PlayerMovement::setSplash(bool on) {
    if (WaterSplash) WaterSplash->setActive(on);
}

// ---- skins -------------------------------------------------------------------------------

Material* PlayerMovement::skinMaterial(int model, int skin) {
    if (model < 1 || model > 6 || skin < 1 || skin > 3) return nullptr;
    return &(this->*kSkinFields[model - 1][skin - 1]);
}

void PlayerMovement::applySkin(int model, int skin) {
    auto* figure = gameObject().getComponentInChildren<FigureRenderer>();
    // Does nothing if the character has no figure below it or the numbers are out of range.
    if (Material* material = skinMaterial(model, skin); figure && material) {
        figure->material = *material;
        // Every client logs what each copy wears, so a match can be checked from outside.
        log::info(fmt::format("{} of actor {} wears Character{:02}Material{:02}", gameObject().name,
                              ownerActor(), model, skin));
    }
}

std::string PlayerMovement::skinCallName() {
    const int selected = keys::SelectedCharacter.get();
    // An index outside the carousel names no model; treated like an unknown colour.
    if (selected < 0 || selected > 5) return "";
    // Carousel index 3 gives model 5, whose own saved colour is then read. Colours 0 and 1 both
    // mean the first skin, so with colour 2 the call is for model 5, skin 2.
    const int model = kCarouselModels[static_cast<std::size_t>(selected)];
    const int colour = keys::skin(model).get();
    int skin = 0;
    switch (colour) {
        case 0:
        case 1:
            skin = 1;
            break;
        case 2:
            skin = 2;
            break;
        case 3:
            skin = 3;
            break;
        default:
            return "";
    }
    return rpc::skinCall(model, skin);
}

void PlayerMovement::announceSkin() {
    // Offline the selection screen has already put the skin on the shared material.
    if (!online() || keys::BreakFromCode.get() == 1) return;
    const std::string call = skinCallName();
    // An unusable selection leaves before the flag is set, so it does not count as announced.
    if (call.empty()) return;
    // The skin is not applied directly: the call's handler ends in applySkin.
    if (PV && PV->isMine()) PV->rpc(call, RpcTarget::All);
    keys::BreakFromCode.set(1);
}

}  // namespace hs
