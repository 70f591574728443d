/*
 * Turns collider components into Bullet shapes and keeps each one's Body in line with its object.
 * On joining, and whenever the world or refresh asks, syncBody compares a key of the scaled
 * dimensions with the one last built, rebuilds the shape if they differ, and updates pose and
 * flags. The subclasses supply just the key and the shape, and the two must depend on the same
 * values. syncBody only reports a change; its caller has to pass that on to the world.
 */
#include "platform/physics/colliders.hpp"

#include <algorithm>
#include <cmath>

#include "platform/log.hpp"
#include "platform/physics/body.hpp"

namespace hs {

using physics_detail::Body;
using physics_detail::toBt;

namespace {

// Below this a shape degenerates and Bullet's queries misbehave.
constexpr float kMinExtent = 1e-4f;
// Bullet's default convex margin, shrunk for thin boxes (a box's margin lies inside it).
constexpr float kBoxMargin = 0.04f;

Vec3 absolute(Vec3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
float maxAbs(Vec3 v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

}  // namespace

Collider::Collider() = default;

Collider::~Collider() {
    // Engine shutdown frees objects without their hooks: leave quietly.
    if (body_ && body_->world) body_->world->detach(*body_, false);
}

void Collider::onEnable() {
    if (PhysicsWorld* world = PhysicsWorld::current()) joinWorld(*world);
}

void Collider::onDisable() {
    if (body_ && body_->world) body_->world->detach(*body_, true);
}

void Collider::onDestroy() {
    // Leaving first lets end reactions run while the body still exists; freeing it first would
    // leave the world with a dangling pointer.
    onDisable();
    body_.reset();
}

bool Collider::inWorld() const {
    return body_ && body_->world;
}

void Collider::joinWorld(PhysicsWorld& world) {
    if (body_ && body_->world) return;
    if (!body_) body_ = std::make_unique<Body>(this, nullptr, gameObject());
    syncBody();
    // The shape has to exist before attach hands the object to Bullet. The body is kept, so a
    // later enable tries again.
    if (!body_->shape) {
        log::errorOnce("collider-without-shape:" + name(),
                       "Collider on \"" + name() + "\" has no shape and stays out of physics");
        return;
    }
    world.attach(*body_);
}

void Collider::refresh() {
    if (!body_ || !body_->world) return;
    syncBody();
    // Called whatever syncBody returns, because it does not report a mere move, and a static
    // body's bounds are refreshed only through this call.
    body_->world->bodyChanged(*body_);
}

bool Collider::syncBody() {
    Body& b = *body_;
    Transform& t = transform();
    const Vec3 s = physics_detail::worldScale(t);
    bool changed = false;
    ShapeKey key = shapeKey(s);
    if (!b.shape || !(key == builtKey_)) {
        std::unique_ptr<btCollisionShape> shape = buildShape(s);
        // A failed build keeps the previous shape and key, so the next sync tries again.
        if (shape) {
            b.object.setCollisionShape(shape.get());
            // After the swap the local pointer holds the old shape and frees it at the end of the
            // block, when the object already uses the new one.
            b.shape.swap(shape);
            builtKey_ = key;
            changed = true;
        }
    }
    const Quat r = t.rotation();
    // The centre is scaled before it is rotated: a centre of (1, 0, 0) under a scale of (2, 1, 1)
    // lies 2 along the object's own x axis. The Bullet transform carries no scale, as the shape
    // includes it.
    const Vec3 p = t.position() + r * scale(s, center);
    b.object.setWorldTransform(btTransform(toBt(r), toBt(p)));
    if (b.trigger != isTrigger || b.isStatic != staticBody || b.layer != gameObject().layer) {
        b.trigger = isTrigger;
        b.isStatic = staticBody;
        b.layer = gameObject().layer;
        changed = true;
    }
    return changed;
}

// ---- shapes ----------------------------------------------------------------------------

Collider::ShapeKey BoxCollider::shapeKey(Vec3 worldScale) const {
    // Sizes are taken as absolute, so mirroring a box does not rebuild it.
    Vec3 e = absolute(scale(size, worldScale));
    return {{e.x, e.y, e.z, 0}, nullptr};
}

std::unique_ptr<btCollisionShape> BoxCollider::buildShape(Vec3 worldScale) const {
    Vec3 half = absolute(scale(size, worldScale)) * 0.5f;
    half = {std::max(half.x, kMinExtent), std::max(half.y, kMinExtent),
            std::max(half.z, kMinExtent)};
    auto box = std::make_unique<btBoxShape>(toBt(half));
    // Half extents of (1, 0.05, 1) give a margin of 0.025 instead of 0.04, so it cannot use up the
    // thin side.
    box->setMargin(std::min(kBoxMargin, 0.5f * std::min({half.x, half.y, half.z})));
    return box;
}

Collider::ShapeKey SphereCollider::shapeKey(Vec3 worldScale) const {
    // A sphere cannot stretch, so the largest axis decides: radius 0.5 under (1, 2, 1) becomes 1.
    return {{radius * maxAbs(worldScale), 0, 0, 0}, nullptr};
}

std::unique_ptr<btCollisionShape> SphereCollider::buildShape(Vec3 worldScale) const {
    return std::make_unique<btSphereShape>(std::max(radius * maxAbs(worldScale), kMinExtent));
}

Collider::ShapeKey CapsuleCollider::shapeKey(Vec3 worldScale) const {
    // The thickness follows the wider of x and z, the height follows y alone.
    return {{radius * std::max(std::fabs(worldScale.x), std::fabs(worldScale.z)),
             height * std::fabs(worldScale.y), 0, 0},
            nullptr};
}

std::unique_ptr<btCollisionShape> CapsuleCollider::buildShape(Vec3 worldScale) const {
    ShapeKey k = shapeKey(worldScale);
    float r = std::max(k.values[0], kMinExtent);
    return std::make_unique<btCapsuleShape>(r, std::max(k.values[1] - 2 * r, 0.0f));
}

void MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices) {
    // Replaces this collider's mesh and leaves others that share the old one untouched. The new
    // pointer changes the key, so the next sync rebuilds; a static collider already in the world
    // needs refresh() for that.
    mesh =
        std::make_shared<const TriangleMesh>(TriangleMesh{std::move(vertices), std::move(indices)});
}

Collider::ShapeKey MeshCollider::shapeKey(Vec3 worldScale) const {
    // The scale keeps its sign, since mirroring moves the triangles. The mesh is compared by
    // address, not by content.
    return {{worldScale.x, worldScale.y, worldScale.z, 0}, mesh.get()};
}

namespace {

// Bullet reads the triangles in place: the shape keeps the mesh it was built from alive.
struct MeshSource {
    MeshSource(std::shared_ptr<const TriangleMesh> m, Vec3 worldScale)
        : data(std::move(m)),
          triangles(static_cast<int>(data->indices.size() / 3),
                    const_cast<int*>(reinterpret_cast<const int*>(data->indices.data())),
                    3 * sizeof(std::uint32_t), static_cast<int>(data->vertices.size()),
                    const_cast<btScalar*>(&data->vertices[0].x), sizeof(Vec3)) {
        // Baked into the tree when it is built.
        triangles.setScaling(toBt(worldScale));
    }
    std::shared_ptr<const TriangleMesh> data;
    btTriangleIndexVertexArray triangles;
};

// Base order matters: the triangle array must exist before Bullet builds its tree from it, and is
// destroyed after the shape that reads it.
struct MeshShape final : MeshSource, btBvhTriangleMeshShape {
    MeshShape(std::shared_ptr<const TriangleMesh> m, Vec3 worldScale)
        : MeshSource(std::move(m), worldScale), btBvhTriangleMeshShape(&triangles, true) {}
};

static_assert(sizeof(Vec3) == 3 * sizeof(btScalar), "vertices are read in place");

}  // namespace

std::unique_ptr<btCollisionShape> MeshCollider::buildShape(Vec3 worldScale) const {
    if (!mesh || mesh->indices.size() < 3 || mesh->vertices.empty()) return nullptr;
    const std::size_t count = mesh->vertices.size();
    // Bullet follows the indices without copying the vertices, so one index out of range would
    // read beyond the array.
    if (mesh->indices.size() % 3 != 0 ||
        std::any_of(mesh->indices.begin(), mesh->indices.end(),
                    [count](std::uint32_t i) { return i >= count; })) {
        log::error("MeshCollider on \"" + name() +
                   "\": indices do not form triangles of its vertices");
        return nullptr;
    }
    return std::make_unique<MeshShape>(mesh, worldScale);
}

}  // namespace hs
