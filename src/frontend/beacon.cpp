#include "frontend/beacon.hpp"

#include "platform/render/renderers.hpp"

namespace hs {

namespace {

constexpr Color kBeaconGold{1, 0.85f, 0.1f, 1};

void beaconPart(Scene& scene, GameObject& beacon, const char* name, ShapeRenderer::Shape shape,
                Vec3 size, Vec3 offset, Quat rotation, Color color) {
    auto& r = scene.create(name, &beacon).addComponent<ShapeRenderer>();
    r.shape = shape;
    r.size = size;
    r.offset = offset;
    r.rotation = rotation;
    r.material.name = "Marker";
    r.material.colors["base"] = color;
}

}  // namespace

GameObject& buildBeacon(Scene& scene, const std::string& name) {
    GameObject& beacon = scene.create(name);
    using S = ShapeRenderer::Shape;
    beaconPart(scene, beacon, "BeaconColumn", S::Cylinder, {1.2f, 30, 1.2f}, {0, 15, 0}, {},
               {1, 0.7f, 0.1f, 0.6f});
    beaconPart(scene, beacon, "BeaconArrow", S::Cone, {1.6f, 1.8f, 1.6f}, {0, 6.5f, 0},
               Quat::euler(180, 0, 0), kBeaconGold);
    beacon.setActive(false);
    return beacon;
}

}  // namespace hs
