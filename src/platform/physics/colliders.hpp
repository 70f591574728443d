#pragma once
// Collider components. A collider is in the physics world while it is enabled and its object
// is active, and follows its object's Transform: world position and rotation, plus the world
// scale for boxes, spheres and capsules (meshes bake it in when they are built).
//
// Moving colliders are re-read from their transforms at every physics step, so fields changed
// at run time (size, isTrigger, layer, staticBody) take effect at the next step. Static ones
// (scene geometry that never moves) are read once when they are switched on; call refresh()
// after moving one from a script.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/object.hpp"
#include "platform/physics/physics_world.hpp"

class btCollisionShape;

namespace hs {

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center;  // in the object's local space
    bool staticBody = false;

    ~Collider() override;

    void onEnable() final;
    void onDisable() final;
    void onDestroy() final;

    // Re-reads transform, shape and flags now.
    void refresh();
    bool inWorld() const;

protected:
    Collider();

    // What the built shape depends on; a change rebuilds it.
    struct ShapeKey {
        std::array<float, 4> values{};
        const void* data = nullptr;
        bool operator==(const ShapeKey&) const = default;
    };
    virtual ShapeKey shapeKey(Vec3 worldScale) const = 0;
    // Null when the collider has nothing to collide with (an empty mesh).
    virtual std::unique_ptr<btCollisionShape> buildShape(Vec3 worldScale) const = 0;

private:
    friend class PhysicsWorld;
    void joinWorld(PhysicsWorld& world);
    // Brings the body up to date; true when the world has to re-pair it.
    bool syncBody();

    std::unique_ptr<physics_detail::Body> body_;
    ShapeKey builtKey_;
};

class BoxCollider final : public Collider {
public:
    Vec3 size = Vec3::one();

protected:
    ShapeKey shapeKey(Vec3 worldScale) const override;
    std::unique_ptr<btCollisionShape> buildShape(Vec3 worldScale) const override;
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;

protected:
    ShapeKey shapeKey(Vec3 worldScale) const override;
    std::unique_ptr<btCollisionShape> buildShape(Vec3 worldScale) const override;
};

// Upright (local Y axis); `height` is the full height, caps included.
class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;

protected:
    ShapeKey shapeKey(Vec3 worldScale) const override;
    std::unique_ptr<btCollisionShape> buildShape(Vec3 worldScale) const override;
};

struct TriangleMesh {
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
};

// A triangle mesh for scene geometry (ground, buildings); static unless told otherwise. Many
// colliders may share one mesh.
class MeshCollider final : public Collider {
public:
    MeshCollider() { staticBody = true; }
    std::shared_ptr<const TriangleMesh> mesh;

    void setMesh(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices);

protected:
    ShapeKey shapeKey(Vec3 worldScale) const override;
    std::unique_ptr<btCollisionShape> buildShape(Vec3 worldScale) const override;
};

}  // namespace hs
