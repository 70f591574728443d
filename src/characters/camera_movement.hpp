#pragma once
// The third-person camera: orbits a point at the player's own character with the camera
// joystick, keeps out of walls, and turns the character to face where it looks.
#include "platform/behaviour.hpp"

namespace hs {

class PlayerMovement;

class CameraMovement : public Behaviour {
public:
    float offsetPlayer = 6;  // distance behind the target
    Ref<GameObject> targetObject;
    Ref<PlayerMovement> playerMovement;  // found by tag unless the match sets it
    Vec3 offsetComplete;                 // in the camera's frame
    Vec3 heightOffset;                   // in world space
    float xSpeed = 1;                    // degrees per frame at full deflection
    float ySpeed = 1;
    float xClampAngle = 40;  // pitch limit both ways, degrees
    float wallOffsetDistance = 0.3f;
    float x = 0;
    float y = 0;
    float tY = 0;  // accumulated pitch
    Vec3 targetPos;
    Quat newRotation;
    Quat wantedRotation;

    void start() override;
    void update() override;

    void SmoothLookAt(float _x, float _y);
    void CompensateForWalls(Vec3 fromObject, Vec3& toTarget);
};

}  // namespace hs
