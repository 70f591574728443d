#pragma once
// What an object looks like: data for the drawing backend, which reads it each frame.
// Headless runs keep the same data, so tests can check what would be drawn.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.hpp"
#include "platform/render/mesh.hpp"

namespace hs {

// Named colour slots ("base", "skin", "shirt", "trousers", "hair", "shoes", ...) and named
// styles (a figure's "hair" and "sleeves").
struct Material {
    std::string name;
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, std::string, std::less<>> styles;
    Color color(std::string_view slot, Color fallback = Color::white()) const {
        auto it = colors.find(slot);
        return it == colors.end() ? fallback : it->second;
    }
    std::string_view style(std::string_view slot, std::string_view fallback) const {
        auto it = styles.find(slot);
        return it == styles.end() ? fallback : std::string_view(it->second);
    }
};

// A simple solid drawn at the object's pose, offset and scaled.
class ShapeRenderer : public Component {
public:
    enum class Shape { Box, Cylinder, Cone, Sphere, Capsule, Water };
    // Spray: the solid's volume is drawn as droplets thrown up over a widening ripple.
    enum class Effect { None, Spray };
    Shape shape = Shape::Box;
    Effect effect = Effect::None;
    Vec3 size = Vec3::one();  // full extents
    Vec3 offset;              // in the object's frame
    Quat rotation;
    Material material;
    std::string effectSound;  // an effect plays this clip where it appears; empty: silent
};

class MeshRenderer : public Component {
public:
    std::shared_ptr<const Mesh> mesh;
    Material material;
};

// What a figure can do. Held poses last while their parameter is true; gestures play once
// for a few seconds when their trigger fires (either may also be held by a bool).
enum class FigurePose { Walk, Crouch, Cheer, FistPump, Slump, Wave, Dance };
inline constexpr int kFigurePoseCount = 7;

// A low-poly humanoid (body, head, arms, legs) posed by the drawing backend from the
// Animator on the same object, through the figure's table of poses: the backend knows the
// poses, the game knows which of its parameters mean which. Its material is the skin, and
// can be swapped at run time.
class FigureRenderer : public Component {
public:
    enum class Build { Child, ChildInDress, Adult };
    struct PoseBinding {
        std::string parameter;  // a bool or trigger of the Animator; absent ones are skipped
        FigurePose pose;
        std::string sound;  // played where the figure stands as the pose begins; may be empty
    };
    Build build = Build::Child;
    float height = 1.8f;
    Material material;
    std::vector<PoseBinding> poses;
    std::string footstepSound;  // played at each foot put down; may be empty
    // Kept in sight through what stands in front of it: an outline of this colour, and a
    // silhouette of it where solids cover the figure. Clear (alpha 0): none.
    Color outline = Color::clear();
    // Mixed into every part's colour by its alpha, for a moment's highlight.
    Color glow = Color::clear();
};

}  // namespace hs

namespace hs {

// The view the scene is drawn from: the object's pose, looking along its forward.
class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearPlane = 0.2f, farPlane = 600;
    // What the camera keeps in sight (a third-person camera's character): solids near the
    // camera that stand between it and this point are drawn see-through.
    std::optional<Vec3> focus;
    // The first active camera tagged "MainCamera", else the first active camera.
    static Camera* main();
    // What the screen shows: the viewer's own camera while one is set (a replay's free
    // camera), else main(). Game code steers by main(), so a viewer never changes a match.
    static Camera* drawn();
    static void setViewerCamera(Camera* camera);
};

// The sun: shines along its object's forward.
class DirectionalLight : public Component {
public:
    Color color{1, 0.97f, 0.9f, 1};
    float intensity = 1;
    bool shadows = true;
};

// Sky, fog and ambient light of a scene.
class SkyAndFog : public Component {
public:
    Color skyTop{0.35f, 0.6f, 0.95f, 1};
    Color horizon{0.75f, 0.85f, 0.95f, 1};
    Color fog{0.75f, 0.85f, 0.95f, 1};
    float fogStart = 60, fogEnd = 260;
    Color ambient{0.45f, 0.48f, 0.55f, 1};
};

}  // namespace hs
