#pragma once
// Draws the 3D view of the running engine's scenes: every ShapeRenderer, MeshRenderer and
// FigureRenderer, lit by the first DirectionalLight (with a shadow map), under the first
// SkyAndFog's sky and fog, from Camera::drawn() (or a default view over the origin).
//
// A ShapeRenderer with an effect is drawn as that effect (animated spray) instead of a solid.
// Solids near the camera that hide its focus (Camera::focus) are drawn see-through. An
// outlined figure stays in sight through everything: outlined, over the see-through solids,
// and as a silhouette where opaque ones cover it.
//
// Solids of one kind share one instanced draw, so a scene of thousands of props costs a
// handful of draw calls; instances outside the view (or the shadow's box) are skipped.
//
// The sun's shadow of everything but the figures is drawn once into a map larger than a
// frame's shadow box, on the same texel grid and depth range; each frame copies its box out
// of it and draws only the figures over that. It is drawn again when the box leaves it, the
// sun turns, or any of those solids changes.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/figure_pose.hpp"
#include "platform/desktop/gl.hpp"
#include "platform/desktop/mesh_pieces.hpp"
#include "platform/desktop/render_math.hpp"
#include "platform/engine.hpp"
#include "platform/render/mesh.hpp"

namespace hs {

struct RenderStats {
    int drawCalls = 0;
    long long triangles = 0;
    int instances = 0;
    int staticShadowDraws = 0;  // since the renderer was made
};

class SceneRenderer {
public:
    // `softShadows`: four filtered shadow lookups a pixel instead of one.
    SceneRenderer(bool shadows, int shadowMapSize, bool softShadows);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Advances the figures' poses by `dt` seconds and draws into the bound framebuffer of
    // `width` x `height` pixels.
    void render(Engine& engine, int width, int height, float dt);
    const RenderStats& stats() const { return stats_; }
    // Sounds the animation makes, found during the last render: a foot put down, a figure's
    // pose beginning, an effect appearing; each names its clip through the component.
    struct SoundCue {
        std::string clip;
        Vec3 at;
        bool quiet;  // footsteps: soft, and heard only nearby
    };
    const std::vector<SoundCue>& soundCues() const { return soundCues_; }
    // The eye of the last render.
    Vec3 eye() const { return eye_; }

private:
    // kRound: a smooth sphere, for figures' heads and joints. Water comes last.
    enum Kind { kBox, kCylinder, kCone, kSphere, kRound, kWater, kKindCount };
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
        std::vector<MeshPiece> pieces;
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
    struct SprayState {
        Ref<ShapeRenderer> shape;
        bool seen = false;
    };

    struct SkyLook {
        Color skyTop{0.35f, 0.6f, 0.95f, 1}, horizon{0.75f, 0.85f, 0.95f, 1};
        Color fog{0.75f, 0.85f, 0.95f, 1};
        float fogStart = 60, fogEnd = 260;
        Color ambient{0.45f, 0.48f, 0.55f, 1};
    };
    // What one frame is drawn with, worked out before the passes.
    struct FrameSetup {
        Vec3 eye;
        Quat view;
        float fov = 60, aspect = 1, farPlane = 600;
        Mat4 viewProj, shadowViewProj;
        Quat sun;
        // The still solids' shadow map: its projection, and where the frame's box lies in it
        // (texels).
        Mat4 staticShadowViewProj;
        int shadowOffset[2] = {};
        SkyLook sky;
        Vec3 toLight;
        Color sunColor;
        float sunPower = 1;
        bool shadows = false;
        std::optional<Vec3> focus;  // what the camera keeps in sight
    };

    // The frame, in order: gather the scene's renderers, set up the view and the light, cull,
    // then one method per pass.
    void gather(Engine& engine, float dt);
    FrameSetup setUp(int width, int height) const;
    void placeShadow(FrameSetup& f);
    void fadeOccluders(const FrameSetup& f);
    void cull(const FrameSetup& f);
    void shadowPass(const FrameSetup& f);
    void opaquePass(const FrameSetup& f, int width, int height);
    void skyPass(const FrameSetup& f);
    void transparentPass(const FrameSetup& f);
    void outlinePass(const FrameSetup& f);
    void useScene(GLuint program, const FrameSetup& f);
    void addShape(const ShapeRenderer& shape);
    void addSpray(const ShapeRenderer& shape, Vec3 center, Vec3 size, Color color);
    void addFigure(FigureRenderer& figure, float dt);
    void addInstance(Kind kind, Vec3 position, Quat rotation, Vec3 scale, Color color,
                     bool figure = false);
    GpuMesh& upload(const std::shared_ptr<const Mesh>& mesh);
    void drawInstances(Kind kind, Detail detail, const Range& range);
    struct MeshRun {
        const MeshDraw* draw;
        std::uint32_t first, count;  // indices of pieces in view
    };
    void drawMesh(const MeshRun& run);

    bool shadowsEnabled_;
    int shadowSize_;
    // Solids and water, each without and with the shadow lookup; flat tints (outlines).
    GLuint solidProgram_[2] = {}, waterProgram_[2] = {}, flatProgram_ = 0;
    GLuint shadowProgram_ = 0, skyProgram_ = 0;
    GLuint instanceBuffer_ = 0, skyVao_ = 0;
    GLuint shadowFbo_ = 0, shadowTexture_ = 0;
    struct StaticShadow {
        GLuint fbo = 0, texture = 0;
        int size = 0;  // texels on a side: the frame's map and a margin all round
        bool drawn = false;
        int draws = 0;
        float x = 0, y = 0, depth = 0;  // its centre along the sun's right, up and forward
        Quat sun;
        std::vector<Instance> casters[kKindCount];  // the still solids it was drawn from
    } static_;
    bool redrawStatic_ = false;  // this frame
    UnitMesh units_[kKindCount][kDetailCount];
    std::map<const Mesh*, GpuMesh> meshes_;
    std::map<const FigureRenderer*, FigureState> figures_;
    std::map<const ShapeRenderer*, SprayState> sprays_;
    float time_ = 0;  // game time of the frame being drawn

    // Per frame.
    // Opaque solids: the first `shownOpaque_` are seen as they are; the rest stand between the
    // camera and its focus and are seen see-through (among `transparent_`), yet cast shadows.
    std::vector<Instance> opaque_[kKindCount], transparent_[kKindCount];
    std::size_t shownOpaque_[kKindCount] = {};
    // The figures' opaque parts: apart from the other solids until the still ones' shadow is
    // settled, then drawn with them.
    std::vector<Instance> figureParts_[kKindCount];
    std::vector<MeshDraw> meshDraws_;
    std::vector<Instance> staging_;
    Range seen_[kKindCount][kDetailCount], seenClear_[kKindCount][kDetailCount];
    Range casting_[kKindCount], staticCasting_[kKindCount];
    std::vector<MeshRun> visibleMeshes_;
    // Outlined figures' parts: as drawn, as a silhouette, and grown into the outline's shell.
    enum OutlineLayer { kRedraw, kSilhouette, kShell, kOutlineLayerCount };
    std::vector<Instance> outlined_[kOutlineLayerCount][kKindCount];
    Range outlineRanges_[kOutlineLayerCount][kKindCount];
    RenderStats stats_;
    std::vector<SoundCue> soundCues_;
    Vec3 eye_;
};

}  // namespace hs
