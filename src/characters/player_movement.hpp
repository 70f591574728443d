#pragma once
// The controller of every playable character: walking relative to the camera, gravity, facing,
// the end-of-match poses, trigger contacts (tagging, water) and the skins of online matches.
#include <optional>
#include <string>

#include "platform/behaviour.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

class Animator;
class CharacterController;
class NetworkIdentity;

class PlayerMovement : public Behaviour {
public:
    float speed = 12;    // metres per second; 8 in water, 12 after leaving it
    float gravity = 20;  // metres per second squared while not grounded
    float h = 0;
    float v = 0;
    Ref<GameObject> pivotTransform;  // the main camera: input is read in its frame
    Vec3 movement;
    std::optional<Quat> newRotation;  // empty until the character first walks
    Ref<Animator> anim;
    Ref<CharacterController> controller;
    float ySpeed = 0;
    bool orbit = false;    // the horizontal axis is pressed; the camera swings round
    bool walking = false;  // either axis is pressed
    // The end-of-match pose has run its course; shared by every character.
    static inline bool Executed = false;
    Ref<NetworkIdentity> PV;
    Material Character01Material01, Character01Material02, Character01Material03;
    Material Character02Material01, Character02Material02, Character02Material03;
    Material Character03Material01, Character03Material02, Character03Material03;
    Material Character04Material01, Character04Material02, Character04Material03;
    Material Character05Material01, Character05Material02, Character05Material03;
    Material Character06Material01, Character06Material02, Character06Material03;
    Ref<GameObject> WaterSplash;
    // Actor numbers of the characters in the current seeker-hider contact; -1 when none.
    static inline int NPC_Id = -1;
    static inline int Player_Id = -1;
    // A caught hider is out: touching it is no find any more.
    bool out = false;

    PlayerMovement();

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(GameObject& other) override;
    void onTriggerStay(GameObject& other) override;
    void onTriggerExit(GameObject& other) override;
    // The other character (found, or no longer found) and water (wading).
    std::vector<std::string> triggerTags() const override { return {"NPC", "Player", "Ocean"}; }

    void CalcMovement(float horizontal, float vertical);
    void HandleRotation();
    float VerticalSpeed();
    Vec3 pivotForward();
    Vec3 pivotRight();
    void DelayAnimWin();
    void DelayAnimLose();

    // Remote calls: put skin SS of model NN on this copy.
    void SetChar01Material01() { applySkin(1, 1); }
    void SetChar01Material02() { applySkin(1, 2); }
    void SetChar01Material03() { applySkin(1, 3); }
    void SetChar02Material01() { applySkin(2, 1); }
    void SetChar02Material02() { applySkin(2, 2); }
    void SetChar02Material03() { applySkin(2, 3); }
    void SetChar03Material01() { applySkin(3, 1); }
    void SetChar03Material02() { applySkin(3, 2); }
    void SetChar03Material03() { applySkin(3, 3); }
    void SetChar04Material01() { applySkin(4, 1); }
    void SetChar04Material02() { applySkin(4, 2); }
    void SetChar04Material03() { applySkin(4, 3); }
    void SetChar05Material01() { applySkin(5, 1); }
    void SetChar05Material02() { applySkin(5, 2); }
    void SetChar05Material03() { applySkin(5, 3); }
    void SetChar06Material01() { applySkin(6, 1); }
    void SetChar06Material02() { applySkin(6, 2); }
    void SetChar06Material03() { applySkin(6, 3); }

    // The material field "CharacterNNMaterialSS" (model 1..6, skin 1..3); null otherwise.
    Material* skinMaterial(int model, int skin);

private:
    // "SetCharNNMaterialSS" for the saved character and shirt colour; empty when the saved
    // colour names no skin.
    static std::string skinCallName();
    void applySkin(int model, int skin);
    void announceSkin();
    void endOfMatchPose(bool gameOver, bool levelComplete, bool matchGoesOn);
    void setAnim(const char* parameter, bool value);
    void setSplash(bool on);
    int ownerActor() const;
    // A seeker-hider contact where neither side is a caught hider.
    bool countsAsFind(GameObject& other) const;
};

}  // namespace hs
