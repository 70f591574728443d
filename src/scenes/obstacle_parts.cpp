#include "scenes/obstacle_parts.hpp"

#include <cmath>

namespace hs {

namespace {

constexpr Color kBark{0.42f, 0.29f, 0.17f, 1}, kPalmBark{0.62f, 0.48f, 0.31f, 1};
constexpr Color kJungleLeaves{0.13f, 0.42f, 0.12f, 1}, kPalmLeaves{0.30f, 0.62f, 0.18f, 1};
constexpr Color kBushJungle{0.18f, 0.50f, 0.16f, 1}, kBushIsland{0.38f, 0.58f, 0.22f, 1};
constexpr Color kRock{0.50f, 0.49f, 0.46f, 1}, kWood{0.55f, 0.38f, 0.22f, 1};
constexpr Color kThatch{0.76f, 0.62f, 0.35f, 1}, kFence{0.60f, 0.45f, 0.28f, 1};
constexpr Color kCliff{0.42f, 0.40f, 0.36f, 1};

ObstaclePart solidPart(ObstaclePart::Shape shape, Vec3 center, Vec3 size, Quat rotation, Color c) {
    return {shape, center, size, rotation, c, true, false};
}
ObstaclePart foliagePart(ObstaclePart::Shape shape, Vec3 center, Vec3 size, Color c) {
    return {shape, center, size, Quat::identity(), c, false, true};
}

// Wall positions are given in the hut's own axes, then turned by the yaw and moved to its
// position, so the whole hut rotates as one piece. The door opening faces local +z.
void addHut(const Obstacle& o, const std::string& environment, std::vector<ObstaclePart>& out) {
    const float w = o.size.x, h = o.size.y, d = o.size.z, t = 0.2f, door = 2.2f;
    const Quat rot = Quat::euler(0, o.yaw, 0);
    // Walls reach half a metre into the ground so that a slope leaves no gap beneath them.
    auto wall = [&](Vec3 localCenter, Vec3 size) {
        // Size grows by 0.5 while the centre drops by 0.25, which keeps the top at h: for h = 3 a
        // wall runs from -0.5 to 3.
        size.y += 0.5f;
        out.push_back(solidPart(ObstaclePart::Shape::Box,
                                o.position + rot * (localCenter + Vec3{0, h / 2 - 0.25f, 0}), size,
                                rot, kWood));
    };
    wall({0, 0, -d / 2}, {w, h, t});    // back
    wall({-w / 2, 0, 0}, {t, h, d});    // left
    wall({w / 2, 0, 0}, {t, h, d});     // right
    // The two front pieces share what the 2.2 door leaves. For w = 6 each is 1.9 wide, centred
    // 2.05 from the middle, and so covers 1.1 to 3. The hut must be wider than the door, or these
    // widths drop to zero or below.
    const float side = (w - door) / 2;  // the door is in the front wall
    wall({-(door + side) / 2, 0, d / 2}, {side, h, t});
    wall({(door + side) / 2, 0, d / 2}, {side, h, t});
    Color roof = environment == "island" ? kThatch : Color{0.45f, 0.36f, 0.20f, 1};
    // The roof is 1.8 high and centred 0.9 above the walls, so its base rests on them; the extra
    // 1.2 makes it overhang by 0.6 on each side.
    out.push_back(solidPart(ObstaclePart::Shape::Cone, o.position + Vec3{0, h + 0.9f, 0},
                            {w + 1.2f, 1.8f, d + 1.2f}, rot, roof));
}

}  // namespace

std::vector<ObstaclePart> partsOf(const Obstacle& o, const std::string& environment) {
    using S = ObstaclePart::Shape;
    std::vector<ObstaclePart> out;
    const Quat rot = Quat::euler(0, o.yaw, 0);
    switch (o.kind) {
        case Obstacle::Kind::Tree: {
            float r = o.size.x, h = o.size.y, crown = o.size.z;
            // Shape sizes are full extents, hence the doubled radius, and the centre is raised by
            // half the height so that the trunk stands on the obstacle's position.
            out.push_back(solidPart(S::Cylinder, o.position + Vec3{0, h / 2, 0}, {2 * r, h, 2 * r},
                                    Quat::identity(), kBark));
            // The upper ball hides the trunk's end: with h = 6 and crown = 2 it is centred at 5
            // and spans 3.4 to 6.6.
            out.push_back(foliagePart(S::Sphere, o.position + Vec3{0, h - crown * 0.5f, 0},
                                      {2 * crown, 1.6f * crown, 2 * crown}, kJungleLeaves));
            out.push_back(foliagePart(S::Sphere,
                                      o.position + Vec3{0.4f * crown, h - crown * 1.2f, 0},
                                      {1.4f * crown, 1.1f * crown, 1.4f * crown}, kJungleLeaves));
            break;
        }
        case Obstacle::Kind::Palm: {
            float r = o.size.x, h = o.size.y, crown = o.size.z;
            out.push_back(solidPart(S::Cylinder, o.position + Vec3{0, h / 2, 0}, {2 * r, h, 2 * r},
                                    Quat::identity(), kPalmBark));
            // Six fronds fanning out from the top and drooping towards their tips.
            for (int i = 0; i < 6; ++i) {
                // The tilt is applied first and the turn about the vertical second, so each frond
                // dips by the same 22 degrees whichever way it points.
                Quat turn = Quat::euler(0, o.yaw + 60.0f * i, 0) * Quat::euler(22, 0, 0);
                // Moving the centre half a length along the frond's own turned axis keeps its
                // inner end at the trunk's top.
                out.push_back({S::Box,
                               o.position + Vec3{0, h, 0} + turn * Vec3{0, 0, crown * 0.5f},
                               {0.7f, 0.08f, crown},
                               turn,
                               kPalmLeaves,
                               false,
                               true});
            }
            out.push_back(foliagePart(S::Sphere, o.position + Vec3{0, h, 0}, {0.9f, 0.7f, 0.9f},
                                      kPalmLeaves));
            break;
        }
        case Obstacle::Kind::Rock:
            // Centred at 0.4 of its height, the rock sinks a tenth into the ground: a height of 2
            // puts its lowest point at -0.2.
            out.push_back(
                solidPart(S::Sphere, o.position + Vec3{0, o.size.y * 0.4f, 0}, o.size, rot, kRock));
            break;
        case Obstacle::Kind::Hut:
            addHut(o, environment, out);
            break;
        case Obstacle::Kind::Fence:
            out.push_back(
                solidPart(S::Box, o.position + Vec3{0, o.size.y / 2, 0}, o.size, rot, kFence));
            break;
        case Obstacle::Kind::Log: {
            float len = o.size.x, r = o.size.y;
            // The cylinder's length runs along y, so the quarter turn about z lays it along x
            // before the yaw is applied. Raising it by its radius rests it on the ground.
            out.push_back(solidPart(S::Cylinder, o.position + Vec3{0, r, 0}, {2 * r, len, 2 * r},
                                    rot * Quat::euler(0, 0, 90), kWood));
            break;
        }
        case Obstacle::Kind::Bush:
            out.push_back(foliagePart(S::Sphere, o.position + Vec3{0, o.size.y / 2, 0}, o.size,
                                      environment == "island" ? kBushIsland : kBushJungle));
            break;
    }
    return out;
}

namespace {

// A repeatable wobble in -1 to 1 for the n-th piece of a boundary, so that the cliffs and the
// reef look grown rather than laid out.
float wobble(int n, float salt) {
    return std::sin(static_cast<float>(n) * 12.9898f + salt * 78.233f);
}

// Cliffs along the edges of a mainland world: tall rocks overlapping one another, sunk a
// little into the ground, their inner faces just inside the edge. Nothing can be seen over
// them from where the camera can go.
void addCliffs(const SceneLayout& layout, std::vector<ObstaclePart>& out) {
    const float hw = layout.ground.width / 2, hd = layout.ground.depth / 2;
    constexpr float kStep = 8, kDepth = 12, kOut = 3;
    int n = 0;
    auto rock = [&](Vec3 at, float yaw) {
        const float height = 22 + 5 * wobble(n, 1);
        const Vec3 size{15 + 3 * wobble(n, 2), height, kDepth};
        const float ground = layout.groundHeight(at.x, at.z);
        const float shade = 0.06f * wobble(n, 3);
        const Color c{kCliff.r + shade, kCliff.g + shade, kCliff.b + shade, 1};
        out.push_back(solidPart(ObstaclePart::Shape::Sphere, {at.x, ground + height * 0.3f, at.z},
                                size, Quat::euler(0, yaw + 8 * wobble(n, 4), 0), c));
        ++n;
    };
    for (float t = -hw - kStep / 2; t <= hw + kStep; t += kStep) {
        rock({t, 0, hd + kOut}, 0);
        rock({t, 0, -hd - kOut}, 0);
    }
    for (float t = -hd; t <= hd; t += kStep) {
        rock({hw + kOut, 0, t}, 90);
        rock({-hw - kOut, 0, t}, 90);
    }
}

// A reef around an island: low rocks standing out of the sea, end to end with no gap a
// character fits through, so the sea beyond is seen but never reached.
void addReef(const SceneLayout& layout, std::vector<ObstaclePart>& out) {
    const float radius = layout.reefRadius();
    constexpr float kStep = 6;
    const int count = static_cast<int>(std::ceil(2 * kPi * radius / kStep));
    for (int n = 0; n < count; ++n) {
        const float angle = 2 * kPi * static_cast<float>(n) / static_cast<float>(count);
        const float x = radius * std::sin(angle), z = radius * std::cos(angle);
        const float height = 7 + 1.5f * wobble(n, 1);
        const Vec3 size{9 + wobble(n, 2), height, 5 + wobble(n, 3)};
        out.push_back(solidPart(ObstaclePart::Shape::Sphere,
                                {x, layout.groundHeight(x, z) + height * 0.3f, z}, size,
                                Quat::euler(0, angle * kRad2Deg, 0), kRock));
    }
}

}  // namespace

std::vector<ObstaclePart> boundaryWalls(const SceneLayout& layout) {
    const Ground& g = layout.ground;
    const float h = 6, t = 1;
    const float hw = g.width / 2, hd = g.depth / 2;
    Color none = Color::clear();
    using S = ObstaclePart::Shape;
    // The hard edge, which nothing crosses whatever stands before it.
    std::vector<ObstaclePart> out{
        solidPart(S::Box, {0, h / 2 - 2, hd + t / 2}, {g.width + 2 * t, h, t}, {}, none),
        solidPart(S::Box, {0, h / 2 - 2, -hd - t / 2}, {g.width + 2 * t, h, t}, {}, none),
        solidPart(S::Box, {hw + t / 2, h / 2 - 2, 0}, {t, h, g.depth}, {}, none),
        solidPart(S::Box, {-hw - t / 2, h / 2 - 2, 0}, {t, h, g.depth}, {}, none)};
    if (g.island > 0)
        addReef(layout, out);
    else
        addCliffs(layout, out);
    return out;
}

}  // namespace hs
