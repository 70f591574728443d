#pragma once
// Draws the 3D view of the running engine's scenes: every ShapeRenderer, MeshRenderer and
// FigureRenderer, lit by the first DirectionalLight (with a shadow map), under the first
// SkyAndFog's sky and fog, from Camera::main() (or a default view over the origin).
//
// An object named "WaterSplash" is an effect: its solid is drawn as animated spray.
//
// Solids of one kind share one instanced draw, so a scene of thousands of props costs a
// handful of draw calls; instances outside the view (or the shadow's box) are skipped.
#include <map>
#include <memory>
#include <vector>

#include "platform/desktop/figure_pose.hpp"
#include "platform/desktop/gl.hpp"
#include "platform/engine.hpp"
#include "platform/render/mesh.hpp"

namespace hs {

struct RenderStats {
    int drawCalls = 0;
    long long triangles = 0;
    int instances = 0;
};

class SceneRenderer {
public:
    SceneRenderer(bool shadows, int shadowMapSize);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Advances the figures' poses by `dt` seconds and draws into the bound framebuffer of
    // `width` x `height` pixels.
    void render(Engine& engine, int width, int height, float dt);
    const RenderStats& stats() const { return stats_; }
    // Sounds the animation makes, found during the last render: a foot put down, a figure
    // starting to cheer or to despair, a splash appearing.
    struct SoundCue {
        const char* clip;  // "footstep", "win", "lose", "splash"
        Vec3 at;
    };
    const std::vector<SoundCue>& soundCues() const { return soundCues_; }
    // The eye of the last render.
    Vec3 eye() const { return eye_; }

private:
    enum Kind { kBox, kCylinder, kCone, kSphere, kWater, kKindCount };
    // Each kind has a detailed mesh for what is near and a coarse one for what is far and for
    // the shadow map: llvmpipe processes vertices on one thread, so vertices are the cost.
    enum Detail { kNear, kFar, kDetailCount };
    struct Instance {
        float position[3];
        float rotation[4];
        float scale[3];
        float color[4];
    };
    struct UnitMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };
    struct GpuMesh {
        std::weak_ptr<const Mesh> source;
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        Vec3 boundsCenter;
        float boundsRadius = 0;
        bool seen = false;
    };
    struct MeshDraw {
        GpuMesh* mesh;
        Instance pose;
    };
    struct Range {
        GLint first = 0;
        GLsizei count = 0;
    };
    struct FigureState {
        Ref<FigureRenderer> figure;
        FigureMotion motion;
        FigureCues last;
        bool seen = false;
    };
    struct SplashState {
        Ref<ShapeRenderer> shape;
        bool seen = false;
    };

    void gather(Engine& engine, float dt);
    void addShape(const ShapeRenderer& shape);
    void addSplash(const ShapeRenderer& shape, Vec3 center, Vec3 size, Color color);
    void addFigure(FigureRenderer& figure, float dt);
    void addInstance(Kind kind, Vec3 position, Quat rotation, Vec3 scale, Color color);
    GpuMesh& upload(const std::shared_ptr<const Mesh>& mesh);
    void drawInstances(Kind kind, Detail detail, const Range& range);
    void drawMesh(const MeshDraw& draw);

    bool shadowsEnabled_;
    int shadowSize_;
    GLuint sceneProgram_ = 0, shadowProgram_ = 0, skyProgram_ = 0;
    GLuint instanceBuffer_ = 0, skyVao_ = 0;
    GLuint shadowFbo_ = 0, shadowTexture_ = 0;
    UnitMesh units_[kKindCount][kDetailCount];
    std::map<const Mesh*, GpuMesh> meshes_;
    std::map<const FigureRenderer*, FigureState> figures_;
    std::map<const ShapeRenderer*, SplashState> splashes_;
    float time_ = 0;  // game time of the frame being drawn

    // Per frame.
    std::vector<Instance> opaque_[kKindCount], transparent_[kKindCount];
    std::vector<MeshDraw> meshDraws_;
    std::vector<Instance> staging_;
    RenderStats stats_;
    std::vector<SoundCue> soundCues_;
    Vec3 eye_;
};

}  // namespace hs
