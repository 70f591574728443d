#include "platform/desktop/scene_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

#include "platform/animation/animator.hpp"
#include "platform/desktop/render_math.hpp"
#include "platform/desktop/scene_shaders.hpp"
#include "platform/desktop/shapes.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

namespace {

// Multiplies the local scales up the parent chain and ignores the rotations between them, so a
// rotated child under an unevenly scaled parent gets no shear.
Vec3 lossyScale(const Transform& t) {
    Vec3 s = t.localScale;
    for (const Transform* p = t.parent(); p; p = p->parent()) s = hs::scale(s, p->localScale);
    return s;
}

void setColor(float* out, Color c) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

void uniform3(GLuint program, const char* name, Vec3 v) {
    glUniform3f(gl::uniform(program, name), v.x, v.y, v.z);
}
void uniform3(GLuint program, const char* name, Color c, float k = 1) {
    glUniform3f(gl::uniform(program, name), c.r * k, c.g * k, c.b * k);
}

constexpr GLsizei kInstanceStride = sizeof(float) * 14;
// Beyond this gap between the eye and an instance's bounds it is drawn with the coarse mesh.
constexpr float kNearDistance = 30;
// Solids in the way of the camera's focus: how see-through, and up to what size (terrain and
// the sea never fade).
constexpr float kOccluderAlpha = 0.28f;
constexpr float kOccluderMaxRadius = 12;
constexpr float kOccluderMargin = 0.35f;  // metres around the line of sight
constexpr float kBesideEye = 0.8f;        // metres: nearer the eye than this, a solid fades
constexpr int kSightSamples = 12;         // points along the line of sight tested
constexpr float kFocusToFeet = 1.9f;      // metres from a third-person focus to the feet
// Trunks and posts (thinner than this, metres, across) fade less: a glass slab of a trunk
// reads worse than a trunk one sees through a little.
constexpr float kThinOccluder = 0.9f, kThinOccluderAlpha = 0.5f;
// An outlined figure: the outline's width, and how strongly the covered parts show.
constexpr float kOutlineWidth = 0.035f;  // metres
constexpr float kSilhouetteAlpha = 0.55f;
// Instances smaller than this (metres, largest side) are drawn with the coarse mesh even when
// near: a figure's eyes, ears, elbows and hands show no facets at that size.
constexpr float kTinySize = 0.13f;
// Meshes are cut into pieces of about this many triangles (about 28 m of the ground).
constexpr std::size_t kPieceTriangles = 512;

// The frame's shadow box: metres around its centre, and the depths in front of and behind it.
constexpr float kShadowRadius = 55, kShadowDepth = 200;
// The still solids' map drawn again once the frame's box centre has moved this far along the
// sun (its depth range stays wide enough on either side).
constexpr float kShadowDepthSlack = 20;

// A depth texture for shadow lookups and the framebuffer that draws into it.
void makeDepthTarget(int size, GLuint& texture, GLuint& fbo) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool sameInstances(const auto& a, const auto& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

// Points attributes 3 to 6 at the instance data starting at byteOffset. Shifting the pointers is
// how a draw starts in the middle of the shared buffer. The caller must have bound both the vertex
// array and the instance buffer, because glVertexAttribPointer records the buffer bound at that
// moment.
void bindInstanceAttributes(std::size_t byteOffset) {
    const int sizes[4] = {3, 4, 3, 4};
    std::size_t offset = byteOffset;
    for (int i = 0; i < 4; ++i) {
        GLuint loc = static_cast<GLuint>(3 + i);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, sizes[i], GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<const void*>(offset));
        // Divisor 1 moves to the next value once per instance instead of once per vertex.
        glVertexAttribDivisor(loc, 1);
        offset += sizeof(float) * static_cast<std::size_t>(sizes[i]);
    }
}

}  // namespace

SceneRenderer::SceneRenderer(bool shadows, int shadowMapSize, bool softShadows)
    : shadowsEnabled_(shadows), shadowSize_(std::clamp(shadowMapSize, 256, 8192)) {
    auto scene = [](const char* name, const std::string& defines) {
        return gl::program(name, defines + shaders::kSceneVertex,
                           defines + shaders::kSceneFragment);
    };
    for (int s = 0; s < 2; ++s) {
        const std::string shadowDefines = !s ? ""
                                          : softShadows
                                              ? "#define SHADOWS 1\n#define SOFT_SHADOWS 1\n"
                                              : "#define SHADOWS 1\n";
        solidProgram_[s] = scene("solid", "#define SOLID 1\n" + shadowDefines);
        waterProgram_[s] = scene("water", "#define WATER 1\n" + shadowDefines);
    }
    flatProgram_ = scene("flat", "#define FLAT 1\n");
    shadowProgram_ = gl::program("shadow", shaders::kShadowVertex, shaders::kShadowFragment);
    skyProgram_ = gl::program("sky", shaders::kSkyVertex, shaders::kSkyFragment);
    glGenBuffers(1, &instanceBuffer_);
    glGenVertexArrays(1, &skyVao_);

    const ShapeMesh shapes[kKindCount][kDetailCount] = {{unitBox(), unitBox()},
                                                        {unitCylinder(12), unitCylinder(6)},
                                                        {unitCone(10), unitCone(6)},
                                                        {unitSphere(1), unitSphere(0)},
                                                        {unitSphere(1, true), unitSphere(0, true)},
                                                        {unitGrid(32), unitGrid(6)}};
    for (int i = 0; i < static_cast<int>(kKindCount) * static_cast<int>(kDetailCount); ++i) {
        const int k = i / kDetailCount, d = i % kDetailCount;
        UnitMesh& u = units_[k][d];
        const ShapeMesh& shape = shapes[k][d];
        glGenVertexArrays(1, &u.vao);
        glGenBuffers(1, &u.vbo);
        glGenBuffers(1, &u.ibo);
        glBindVertexArray(u.vao);
        glBindBuffer(GL_ARRAY_BUFFER, u.vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(shape.vertices.size() * sizeof(ShapeVertex)),
                     shape.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
                              reinterpret_cast<const void*>(offsetof(ShapeVertex, normal)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, u.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(shape.indices.size() * sizeof(std::uint32_t)),
                     shape.indices.data(), GL_STATIC_DRAW);
        u.indexCount = static_cast<GLsizei>(shape.indices.size());
    }
    glBindVertexArray(0);

    makeDepthTarget(shadowSize_, shadowTexture_, shadowFbo_);
    // A margin of a quarter of the frame's box each side: redrawn after the camera's view
    // has moved about 27 m across the sun.
    static_.size = shadowSize_ + 2 * (shadowSize_ / 4);
    if (shadowsEnabled_) makeDepthTarget(static_.size, static_.texture, static_.fbo);
}

SceneRenderer::~SceneRenderer() {
    for (auto& detail : units_)
        for (auto& u : detail) {
            glDeleteVertexArrays(1, &u.vao);
            glDeleteBuffers(1, &u.vbo);
            glDeleteBuffers(1, &u.ibo);
        }
    for (auto& [key, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    glDeleteBuffers(1, &instanceBuffer_);
    glDeleteVertexArrays(1, &skyVao_);
    glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowTexture_);
    glDeleteFramebuffers(1, &static_.fbo);
    glDeleteTextures(1, &static_.texture);
    for (GLuint p : {solidProgram_[0], solidProgram_[1], waterProgram_[0], waterProgram_[1]})
        glDeleteProgram(p);
    glDeleteProgram(flatProgram_);
    glDeleteProgram(shadowProgram_);
    glDeleteProgram(skyProgram_);
}

void SceneRenderer::addInstance(Kind kind, Vec3 p, Quat r, Vec3 s, Color c, bool figure) {
    Instance in{{p.x, p.y, p.z}, {r.x, r.y, r.z, r.w}, {s.x, s.y, s.z}, {}};
    setColor(in.color, c);
    auto& into = c.a < 0.995f || kind == kWater ? transparent_ : figure ? figureParts_ : opaque_;
    into[kind].push_back(in);
}

void SceneRenderer::addShape(const ShapeRenderer& shape) {
    const Transform& t = shape.transform();
    const Quat objectRot = t.rotation();
    const Vec3 objectScale = lossyScale(t);
    // The offset is scaled in the object's own axes before it is rotated; the other way round an
    // uneven scale would act along world axes.
    const Vec3 center = t.position() + objectRot * hs::scale(shape.offset, objectScale);
    const Quat rot = objectRot * shape.rotation;
    const Vec3 size = hs::scale(shape.size, objectScale);
    const Color color = shape.material.color("base");
    // Spray returns before the switch, so its shape field has no effect.
    if (shape.effect == ShapeRenderer::Effect::Spray) {
        addSpray(shape, center, size, color);
        return;
    }
    using S = ShapeRenderer::Shape;
    switch (shape.shape) {
        case S::Box:
            addInstance(kBox, center, rot, size, color);
            break;
        case S::Cylinder:
            addInstance(kCylinder, center, rot, size, color);
            break;
        case S::Cone:
            addInstance(kCone, center, rot, size, color);
            break;
        case S::Sphere:
            addInstance(kSphere, center, rot, size, color);
            break;
        case S::Water:
            addInstance(kWater, center, rot, size, color);
            break;
        case S::Capsule: {
            // A cylinder between two spheres, so the ends stay round however it is sized.
            float d = std::min(size.x, size.z);
            // For size (1, 2, 1) d is 1 and the body 1, with the spheres centred 0.5 above and
            // below, which makes the height 2 again. A capsule lower than it is wide gets a body
            // of 0 and both spheres fall on the same spot.
            float body = std::max(size.y - d, 0.0f);
            Vec3 up = rot * Vec3::up();
            addInstance(kCylinder, center, rot, {size.x, body, size.z}, color);
            for (float e : {-0.5f, 0.5f})
                addInstance(kSphere, center + up * (e * body), rot, {size.x, d, size.z}, color);
            break;
        }
    }
}

void SceneRenderer::addSpray(const ShapeRenderer& shape, Vec3 c, Vec3 size, Color color) {
    SprayState& state = sprays_[&shape];
    // The map key is a bare address, which a later component may come to reuse. Comparing the
    // stored Ref as well makes a new spray start afresh, and its sound is cued once at that point
    // instead of every frame.
    if (state.shape.get() != &shape) {
        state.shape = Ref<ShapeRenderer>(const_cast<ShapeRenderer&>(shape));
        if (!shape.effectSound.empty()) soundCues_.push_back({shape.effectSound, c, false});
    }
    // Keeps the entry through the sweep at the end of gather(); a spray that stops being drawn is
    // forgotten and sounds again when it returns.
    state.seen = true;
    // Droplets thrown up around the feet and falling back, over a widening ripple.
    const float base = c.y - size.y / 2;
    const float reach = std::max(size.x, size.z) / 2;
    for (int i = 0; i < 10; ++i) {
        // Runs from 0 to 1 over and over, shifted for each droplet so they do not rise together.
        // At time 0 droplet 1 is at 0.37 and droplet 3 at 0.11, the remainder of 1.11.
        float phase = std::fmod(time_ * 1.7f + static_cast<float>(i) * 0.37f, 1.0f);
        float angle = static_cast<float>(i) * 2.4f + time_ * 0.6f;
        float r = reach * (0.35f + 0.55f * phase);
        // 4 * phase * (1 - phase) is a parabola: 0 at both ends and 1 halfway. A spray 1 m high
        // thus throws its droplets up to 1.4 m.
        float up = 4 * phase * (1 - phase) * std::max(size.y, 0.3f) * 1.4f;
        float d = 0.17f * (1 - 0.5f * phase) * std::max(reach, 0.4f);
        addInstance(kSphere, {c.x + r * std::cos(angle), base + up, c.z + r * std::sin(angle)}, {},
                    {d, d, d}, {color.r, color.g, color.b, std::min(color.a, 1 - 0.6f * phase)});
    }
    for (int ring = 0; ring < 2; ++ring) {
        // The two rings are half a cycle apart, so one is wide and faint while the other is still
        // growing. Each fades to nothing as it reaches full width, which hides the jump back to
        // the start.
        float grow = std::fmod(time_ * 1.2f + 0.5f * static_cast<float>(ring), 1.0f);
        float w = 2 * reach * (0.4f + 0.6f * grow);
        addInstance(kCylinder, {c.x, base + 0.02f, c.z}, {}, {w, 0.02f, w},
                    {color.r, color.g, color.b, 0.5f * color.a * (1 - grow)});
    }
}

void SceneRenderer::addFigure(FigureRenderer& figure, float dt) {
    FigureState& state = figures_[&figure];
    if (state.figure.get() != &figure)
        state = FigureState{Ref<FigureRenderer>(figure), {}, {}, false};
    state.seen = true;

    FigureCues cues;
    std::array<const std::string*, kFigurePoseCount> startSound{};
    if (Animator* anim = figure.gameObject().getComponent<Animator>()) {
        const auto& parameters = anim->parameters();
        for (const FigureRenderer::PoseBinding& b : figure.poses) {
            auto it = parameters.find(b.parameter);
            if (it == parameters.end()) continue;
            const int pose = static_cast<int>(b.pose);
            if (it->second.kind == Animator::Kind::Bool) {
                cues.held[pose] = cues.held[pose] || it->second.value;
            } else if (it->second.value && anim->consumeTrigger(b.parameter)) {
                cues.gesture = b.pose;
            }
            if (!b.sound.empty()) startSound[pose] = &b.sound;
        }
    }
    const int stepsBefore = state.motion.steps;
    state.motion.advance(cues, dt);
    const Vec3 at = figure.transform().position();
    if (state.motion.steps != stepsBefore && !figure.footstepSound.empty())
        soundCues_.push_back({figure.footstepSound, at, true});
    for (int pose = 0; pose < kFigurePoseCount; ++pose) {
        const bool begins = cues.held[pose]
                                ? !state.last.held[pose]
                                : cues.gesture && static_cast<int>(*cues.gesture) == pose;
        if (begins && startSound[pose]) soundCues_.push_back({*startSound[pose], at, false});
    }
    state.last = cues;

    const Transform& t = figure.transform();
    const Vec3 origin = t.position();
    const Quat rot = t.rotation();
    const Vec3 s = lossyScale(t);
    const Color glow = figure.glow, outline = figure.outline;
    for (const FigurePart& part :
         poseFigure(figure.build, figure.height, figure.material, state.motion)) {
        Kind k = part.shape == ShapeRenderer::Shape::Sphere     ? kRound
                 : part.shape == ShapeRenderer::Shape::Cylinder ? kCylinder
                 : part.shape == ShapeRenderer::Shape::Cone     ? kCone
                                                                : kBox;
        const Vec3 partAt = origin + rot * hs::scale(part.center, s);
        const Quat r = rot * part.rotation;
        const Vec3 size = hs::scale(part.size, s);
        Color c = part.color;
        if (glow.a > 0)
            c = {c.r + (glow.r - c.r) * glow.a, c.g + (glow.g - c.g) * glow.a,
                 c.b + (glow.b - c.b) * glow.a, c.a};
        addInstance(k, partAt, r, size, c, true);
        if (outline.a <= 0 || c.a < 0.995f) continue;
        auto keep = [&](OutlineLayer layer, Vec3 sz, Color col) {
            Instance in{
                {partAt.x, partAt.y, partAt.z}, {r.x, r.y, r.z, r.w}, {sz.x, sz.y, sz.z}, {}};
            setColor(in.color, col);
            outlined_[layer][k].push_back(in);
        };
        keep(kRedraw, size, c);
        // Small parts (eyes, ears) lie within the head's outline and silhouette.
        if (std::max({size.x, size.y, size.z}) < kTinySize) continue;
        keep(kSilhouette, size, {outline.r, outline.g, outline.b, kSilhouetteAlpha * outline.a});
        const float grow = 2 * kOutlineWidth;
        keep(kShell, {size.x + grow, size.y + grow, size.z + grow}, outline);
    }
}

// Returns the GPU copy of a mesh, uploading it when it is first met. The cache goes by the mesh
// object's identity, so a change made inside an already uploaded mesh is not noticed; new geometry
// needs a new Mesh object.
SceneRenderer::GpuMesh& SceneRenderer::upload(const std::shared_ptr<const Mesh>& mesh) {
    GpuMesh& g = meshes_[mesh.get()];
    // A freed mesh's address may be given to another one. The weak pointer tells them apart, and
    // the existing buffers are then refilled instead of being created again.
    if (!g.source.expired() && g.source.lock() == mesh) return g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.source = mesh;
    struct Vertex {
        Vec3 p, n;
        Color c;
    };
    std::vector<Vertex> v(mesh->vertices.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i].p = mesh->vertices[i];
        // Vertices beyond the end of the colour list are white, so a mesh without colours is
        // valid.
        v[i].c = i < mesh->colors.size() ? mesh->colors[i] : Color::white();
    }
    std::vector<std::uint32_t> idx;
    idx.reserve(mesh->indices.size());
    // One or two leftover indices at the end, which make no whole triangle, are ignored.
    for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
        if (a >= v.size() || b >= v.size() || c >= v.size()) continue;  // skip broken triangles
        Vec3 n = cross(v[b].p - v[a].p, v[c].p - v[a].p);  // outward for clockwise faces
        // The cross product's length is twice the triangle's area, so large faces weigh more in a
        // shared vertex's normal. Normalizing waits until all faces have been added.
        v[a].n += n, v[b].n += n, v[c].n += n;
        idx.insert(idx.end(), {a, b, c});
    }
    for (auto& x : v) x.n = x.n.normalized();
    std::vector<Vec3> positions(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) positions[i] = v[i].p;
    // Reorders idx in place, so it has to run before the index buffer is filled; the pieces'
    // ranges refer to the new order.
    g.pieces = cutIntoPieces(positions, idx, kPieceTriangles);

    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, n)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, c)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    return g;
}

void SceneRenderer::gather(Engine& engine, float dt) {
    for (auto& v : opaque_) v.clear();
    for (auto& v : figureParts_) v.clear();
    for (auto& v : transparent_) v.clear();
    for (auto& layer : outlined_)
        for (auto& v : layer) v.clear();
    meshDraws_.clear();
    soundCues_.clear();
    for (auto& [k, sp] : sprays_) sp.seen = false;
    for (auto& [k, f] : figures_) f.seen = false;
    for (auto& [k, m] : meshes_) m.seen = false;

    engine.forEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return false;
        for (auto& c : o.components()) {
            Component* comp = c.get();
            if (!comp->enabled() || comp->destroyPending()) continue;
            if (auto* shape = componentAs<ShapeRenderer>(comp)) {
                addShape(*shape);
            } else if (auto* mr = componentAs<MeshRenderer>(comp)) {
                if (!mr->mesh || mr->mesh->indices.empty()) continue;
                GpuMesh& g = upload(mr->mesh);
                g.seen = true;
                const Transform& t = mr->transform();
                Vec3 p = t.position();
                Quat r = t.rotation();
                Vec3 s = lossyScale(t);
                Instance pose{{p.x, p.y, p.z}, {r.x, r.y, r.z, r.w}, {s.x, s.y, s.z}, {}};
                setColor(pose.color, mr->material.color("base"));
                meshDraws_.push_back({&g, pose});
            } else if (auto* fig = componentAs<FigureRenderer>(comp)) {
                addFigure(*fig, dt);
            }
        }
        return false;
    });
    std::erase_if(figures_, [](auto& e) { return !e.second.seen; });
    std::erase_if(sprays_, [](auto& e) { return !e.second.seen; });
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        glDeleteVertexArrays(1, &it->second.vao);
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteBuffers(1, &it->second.ibo);
        it = meshes_.erase(it);
    }
}

// Draws one range of the instance buffer with one unit mesh. The range comes from cull(), which
// must already have uploaded this frame's data.
void SceneRenderer::drawInstances(Kind kind, Detail detail, const Range& range) {
    if (range.count == 0) return;
    const UnitMesh& u = units_[kind][detail];
    glBindVertexArray(u.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    bindInstanceAttributes(static_cast<std::size_t>(range.first) * sizeof(Instance));
    glDrawElementsInstanced(GL_TRIANGLES, u.indexCount, GL_UNSIGNED_INT, nullptr, range.count);
    ++stats_.drawCalls;
    // A 36-index box drawn 10 times counts as 120 triangles.
    stats_.triangles += static_cast<long long>(u.indexCount / 3) * range.count;
    stats_.instances += range.count;
}

void SceneRenderer::drawMesh(const MeshRun& run) {
    const MeshDraw& d = *run.draw;
    glBindVertexArray(d.mesh->vao);
    // With these arrays off, GL uses the constant values set below for every vertex. A mesh can so
    // share the shaders of the instanced shapes without a place in the instance buffer.
    for (GLuint loc = 3; loc <= 6; ++loc) glDisableVertexAttribArray(loc);
    glVertexAttrib3fv(3, d.pose.position);
    glVertexAttrib4fv(4, d.pose.rotation);
    glVertexAttrib3fv(5, d.pose.scale);
    glVertexAttrib4fv(6, d.pose.color);
    // The last argument is a byte offset into the element buffer, while run.first counts indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(run.first * sizeof(std::uint32_t)));
    ++stats_.drawCalls;
    stats_.triangles += run.count / 3;
}

void SceneRenderer::render(Engine& engine, int width, int height, float dt) {
    stats_ = {};
    time_ = static_cast<float>(engine.time().time);
    gather(engine, dt);
    FrameSetup f = setUp(width, height);
    placeShadow(f);
    for (int k = 0; k < kKindCount; ++k)
        opaque_[k].insert(opaque_[k].end(), figureParts_[k].begin(), figureParts_[k].end());
    fadeOccluders(f);
    cull(f);

    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    if (f.shadows) {
        // Back to the framebuffer the caller bound (the window's, or a multisampled one).
        GLint target = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        shadowPass(f);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    }
    opaquePass(f, width, height);
    skyPass(f);
    transparentPass(f);
    outlinePass(f);
    glBindVertexArray(0);
    stats_.staticShadowDraws = static_.draws;
}

SceneRenderer::FrameSetup SceneRenderer::setUp(int width, int height) const {
    FrameSetup f;
    // The view.
    f.eye = {0, 18, -30};
    f.view = Quat::lookRotation(Vec3{0, 0, 0} - f.eye);
    float nearPlane = 0.2f;
    f.farPlane = 600;
    if (Camera* cam = Camera::drawn()) {
        f.eye = cam->transform().position();
        f.view = cam->transform().rotation();
        f.fov = cam->fieldOfView;
        nearPlane = std::max(cam->nearPlane, 0.01f);
        f.farPlane = std::max(cam->farPlane, nearPlane + 1);
        f.focus = cam->focus;
    }
    f.aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    // A screen narrower than 16:9 (4:3, portrait) keeps the 16:9 view's width, so what the
    // camera frames (the menu's characters, the player's surroundings) stays in the picture.
    constexpr float kWidest = 16.0f / 9.0f;
    if (f.aspect < kWidest)
        f.fov = 2 * std::atan(std::tan(f.fov * kDeg2Rad / 2) * kWidest / f.aspect) / kDeg2Rad;
    f.viewProj =
        Mat4::perspective(f.fov, f.aspect, nearPlane, f.farPlane) * Mat4::view(f.eye, f.view);

    const DirectionalLight* sun = findObjectOfType<DirectionalLight>();
    if (const SkyAndFog* s = findObjectOfType<SkyAndFog>())
        f.sky = {s->skyTop, s->horizon, s->fog, s->fogStart, s->fogEnd, s->ambient};
    f.sun = sun ? sun->transform().rotation() : Quat::euler(50, -30, 0);
    f.toLight = -(f.sun * Vec3::forward()).normalized();
    f.sunColor = sun ? sun->color : Color{1, 0.97f, 0.9f, 1};
    f.sunPower = sun ? sun->intensity : 1.0f;
    f.shadows = shadowsEnabled_ && (!sun || sun->shadows);
    return f;
}

// The shadow's box: around the part of the world in front of the camera, snapped to whole
// shadow-map texels so that edges do not crawl as the camera moves. Its depth is the still
// solids' map's, so that depths copied out of that map hold. Decides whether that map is
// drawn again this frame (before the figures join the solids).
void SceneRenderer::placeShadow(FrameSetup& f) {
    redrawStatic_ = false;
    if (!f.shadows) return;
    const Vec3 lr = f.sun * Vec3::right(), lu = f.sun * Vec3::up(), lf = f.sun * Vec3::forward();
    const Vec3 focus = f.eye + (f.view * Vec3::forward()) * (kShadowRadius * 0.6f);
    const float texel = 2 * kShadowRadius / static_cast<float>(shadowSize_);
    const float fx = std::floor(dot(focus, lr) / texel) * texel;
    const float fy = std::floor(dot(focus, lu) / texel) * texel;
    const float fz = dot(focus, lf);
    StaticShadow& s = static_;
    const int margin = (s.size - shadowSize_) / 2;
    int dx = static_cast<int>(std::lround((fx - s.x) / texel));
    int dy = static_cast<int>(std::lround((fy - s.y) / texel));
    const bool inside = std::abs(dx) <= margin && std::abs(dy) <= margin &&
                        std::fabs(fz - s.depth) <= kShadowDepthSlack;
    const bool sameSun =
        s.sun.x == f.sun.x && s.sun.y == f.sun.y && s.sun.z == f.sun.z && s.sun.w == f.sun.w;
    bool still = true;
    for (int k = 0; k < kKindCount; ++k) still = still && sameInstances(opaque_[k], s.casters[k]);
    if (!s.drawn || !inside || !sameSun || !still) {
        redrawStatic_ = true;
        s.x = fx, s.y = fy, s.depth = fz, s.sun = f.sun;
        dx = dy = 0;
        for (int k = 0; k < kKindCount; ++k) s.casters[k] = opaque_[k];
    }
    f.shadowOffset[0] = margin + dx;
    f.shadowOffset[1] = margin + dy;
    const Mat4 box = Mat4::ortho(kShadowRadius, kShadowRadius, -kShadowDepth, kShadowDepth);
    f.shadowViewProj = box * Mat4::view(lr * fx + lu * fy + lf * s.depth, f.sun);
    const float wide = kShadowRadius * static_cast<float>(s.size) / static_cast<float>(shadowSize_);
    f.staticShadowViewProj = Mat4::ortho(wide, wide, -kShadowDepth, kShadowDepth) *
                             Mat4::view(lr * s.x + lu * s.y + lf * s.depth, f.sun);
}

// A hider in a hut sees out and sees itself: solids the eye is inside of or right beside
// (a hut's wall beside a camera in its corner), or whose shape (not only its bounds: a thin
// trunk beside the line is no obstacle) stands in the line of sight to the focus, move to the
// see-through ones; thin ones, as trunks and posts, stay more solid. Their shadows stay.
void SceneRenderer::fadeOccluders(const FrameSetup& f) {
    for (int k = 0; k < kKindCount; ++k) {
        std::vector<Instance>& v = opaque_[k];
        shownOpaque_[k] = v.size();
        if (!f.focus || k == kWater) continue;
        const Vec3 a = f.eye, ab = *f.focus - f.eye;
        const float len2 = std::max(dot(ab, ab), 1e-6f);
        // How far `p` lies from the instance's box (0 inside it).
        auto distanceToBox = [](const Instance& i, Vec3 p) {
            const Quat r{i.rotation[0], i.rotation[1], i.rotation[2], i.rotation[3]};
            const Vec3 local =
                r.inverse() * (p - Vec3{i.position[0], i.position[1], i.position[2]});
            const Vec3 out{std::max(std::fabs(local.x) - i.scale[0] / 2, 0.0f),
                           std::max(std::fabs(local.y) - i.scale[1] / 2, 0.0f),
                           std::max(std::fabs(local.z) - i.scale[2] / 2, 0.0f)};
            return out.length();
        };
        auto inTheWay = [&](const Instance& i) {
            const Vec3 c{i.position[0], i.position[1], i.position[2]};
            const float r = 0.5f * Vec3{i.scale[0], i.scale[1], i.scale[2]}.length();
            // Too big (terrain), or a part of the figure in focus itself.
            if (r > kOccluderMaxRadius || (r < 1 && distance(c, *f.focus) < 1.3f)) return false;
            const float t = std::clamp(dot(c - a, ab) / len2, 0.0f, 1.0f);
            if (distance(c, a + ab * t) >= r + std::max(kOccluderMargin, kBesideEye)) return false;
            if (distanceToBox(i, a) < kBesideEye) return true;
            // The lines to the focus and to the feet below it: all of the figure stays seen.
            for (const Vec3 to : {ab, ab - Vec3{0, kFocusToFeet, 0}})
                for (int s = 0; s <= kSightSamples; ++s)
                    if (distanceToBox(i, a + to * (static_cast<float>(s) / kSightSamples)) <
                        kOccluderMargin)
                        return true;
            return false;
        };
        auto split = std::stable_partition(v.begin(), v.end(),
                                           [&](const Instance& i) { return !inTheWay(i); });
        shownOpaque_[k] = static_cast<std::size_t>(split - v.begin());
        for (auto it = split; it != v.end(); ++it) {
            Instance faded = *it;
            const bool thin = std::min(faded.scale[0], faded.scale[2]) < kThinOccluder;
            faded.color[3] = thin ? kThinOccluderAlpha : kOccluderAlpha;
            transparent_[k].push_back(faded);
        }
    }
}

// Culls into one staging buffer: what the camera sees (near, then far), then what casts into
// the shadow box. Wholly fogged instances are skipped too.
void SceneRenderer::cull(const FrameSetup& f) {
    eye_ = f.eye;
    staging_.clear();
    const Frustum frustum(f.viewProj), shadowBox(f.shadowViewProj),
        staticBox(f.staticShadowViewProj);
    const float fogOut = f.sky.fogEnd > f.sky.fogStart ? f.sky.fogEnd : f.farPlane;
    auto cullInto = [&](std::span<const Instance> in, const Frustum& view, float pad, bool split,
                        Range* out) {
        for (int pass = 0; pass < (split ? 2 : 1); ++pass) {
            Range& r = out[pass];
            r.first = static_cast<GLint>(staging_.size());
            for (const Instance& i : in) {
                Vec3 c{i.position[0], i.position[1], i.position[2]};
                float bound = 0.5f * Vec3{i.scale[0], i.scale[1], i.scale[2]}.length() + pad;
                if (!view.sphereVisible(c, bound)) continue;
                if (split) {
                    float gap = distance(c, f.eye) - bound;
                    if (gap > fogOut) continue;
                    const bool coarse = gap > kNearDistance || 2 * bound < kTinySize;
                    if (coarse != (pass == kFar)) continue;
                }
                staging_.push_back(i);
            }
            r.count = static_cast<GLsizei>(staging_.size()) - r.first;
        }
    };
    for (int k = 0; k < kKindCount; ++k) {
        cullInto(std::span(opaque_[k]).first(shownOpaque_[k]), frustum, 0, true, seen_[k]);
        cullInto(transparent_[k], frustum, k == kWater ? 0.5f : 0, true, seenClear_[k]);
        casting_[k] = staticCasting_[k] = {};
        if (!f.shadows || k == kWater) continue;
        if (redrawStatic_) cullInto(static_.casters[k], staticBox, 0, false, &staticCasting_[k]);
        cullInto(figureParts_[k], shadowBox, 0, false, &casting_[k]);
    }
    // Outlined figures are few and near: drawn whole.
    for (int layer = 0; layer < kOutlineLayerCount; ++layer)
        for (int k = 0; k < kKindCount; ++k) {
            Range& r = outlineRanges_[layer][k];
            r.first = static_cast<GLint>(staging_.size());
            staging_.insert(staging_.end(), outlined_[layer][k].begin(), outlined_[layer][k].end());
            r.count = static_cast<GLsizei>(outlined_[layer][k].size());
        }
    // Pieces in view, those next to each other in the index list drawn as one run.
    visibleMeshes_.clear();
    for (const MeshDraw& d : meshDraws_) {
        const Vec3 at{d.pose.position[0], d.pose.position[1], d.pose.position[2]};
        const float* q = d.pose.rotation;
        const Quat rot{q[0], q[1], q[2], q[3]};
        const Vec3 s{d.pose.scale[0], d.pose.scale[1], d.pose.scale[2]};
        const float grow = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        for (const MeshPiece& piece : d.mesh->pieces) {
            const Vec3 c = at + rot * hs::scale(piece.center, s);
            const float r = piece.radius * grow;
            if (!frustum.sphereVisible(c, r) || distance(c, f.eye) - r > fogOut) continue;
            if (!visibleMeshes_.empty() && visibleMeshes_.back().draw == &d &&
                visibleMeshes_.back().first + visibleMeshes_.back().count == piece.first)
                visibleMeshes_.back().count += piece.count;
            else
                visibleMeshes_.push_back({&d, piece.first, piece.count});
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging_.size() * sizeof(Instance)),
                 staging_.data(), GL_STREAM_DRAW);
}

void SceneRenderer::shadowPass(const FrameSetup& f) {
    glUseProgram(shadowProgram_);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    // Coarse meshes are enough for shadows; the ground's gentle hills cast none.
    auto drawCasters = [&](GLuint fbo, int size, const Mat4& viewProj, const Range* casters) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, size, size);
        glUniformMatrix4fv(gl::uniform(shadowProgram_, "uViewProj"), 1, GL_FALSE,
                           viewProj.m.data());
        for (int k = 0; k < kWater; ++k) drawInstances(static_cast<Kind>(k), kFar, casters[k]);
    };
    if (redrawStatic_) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_.fbo);
        glClear(GL_DEPTH_BUFFER_BIT);
        drawCasters(static_.fbo, static_.size, f.staticShadowViewProj, staticCasting_);
        static_.drawn = true;
        ++static_.draws;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo_);
    const int x = f.shadowOffset[0], y = f.shadowOffset[1];
    glBlitFramebuffer(x, y, x + shadowSize_, y + shadowSize_, 0, 0, shadowSize_, shadowSize_,
                      GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    drawCasters(shadowFbo_, shadowSize_, f.shadowViewProj, casting_);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// Every scene program reads its uniforms by the same names; a program lacks those it does
// not use, and setting those does nothing.
void SceneRenderer::useScene(GLuint p, const FrameSetup& f) {
    // Must come first, since the glUniform calls act on the program in use.
    glUseProgram(p);
    glUniformMatrix4fv(gl::uniform(p, "uViewProj"), 1, GL_FALSE, f.viewProj.m.data());
    glUniformMatrix4fv(gl::uniform(p, "uShadowViewProj"), 1, GL_FALSE, f.shadowViewProj.m.data());
    glUniform1f(gl::uniform(p, "uTime"), time_);
    uniform3(p, "uToLight", f.toLight);
    uniform3(p, "uLightColor", f.sunColor, f.sunPower);
    uniform3(p, "uAmbient", f.sky.ambient);
    uniform3(p, "uFogColor", f.sky.fog);
    glUniform2f(gl::uniform(p, "uFog"), f.sky.fogStart, f.sky.fogEnd);
    uniform3(p, "uEye", f.eye);
    // Texture unit 0, where opaquePass() binds the shadow map; the binding serves the later passes
    // too.
    glUniform1i(gl::uniform(p, "uShadowMap"), 0);
    // Uniform values stay with a program between uses, so this is put back each time; opaquePass()
    // turns it on for its meshes.
    glUniform1i(gl::uniform(p, "uTwoSided"), 0);
}

void SceneRenderer::opaquePass(const FrameSetup& f, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(f.sky.horizon.r, f.sky.horizon.g, f.sky.horizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    useScene(solidProgram_[f.shadows], f);
    // Attribute 2 is the vertex colour, which meshes supply and the unit shapes do not. The shapes
    // read this constant white in its place.
    glVertexAttrib4f(2, 1, 1, 1, 1);
    for (int k = 0; k < kWater; ++k)
        for (int d = 0; d < kDetailCount; ++d)
            drawInstances(static_cast<Kind>(k), static_cast<Detail>(d), seen_[k][d]);
    // Meshes from scene data may be wound either way.
    glDisable(GL_CULL_FACE);
    glUniform1i(gl::uniform(solidProgram_[f.shadows], "uTwoSided"), 1);
    for (const MeshRun& run : visibleMeshes_) drawMesh(run);
    glUniform1i(gl::uniform(solidProgram_[f.shadows], "uTwoSided"), 0);
    glEnable(GL_CULL_FACE);
}

// The sky where nothing was drawn.
void SceneRenderer::skyPass(const FrameSetup& f) {
    // LEQUAL lets the sky pass at the cleared depth of 1, which the usual LESS would reject.
    glDepthFunc(GL_LEQUAL);
    // Stays off beyond this pass: transparentPass() depends on it and turns depth writes on again
    // at its end.
    glDepthMask(GL_FALSE);
    glUseProgram(skyProgram_);
    float tanY = std::tan(f.fov * kDeg2Rad / 2);
    uniform3(skyProgram_, "uRight", f.view * Vec3::right());
    uniform3(skyProgram_, "uUp", f.view * Vec3::up());
    uniform3(skyProgram_, "uForward", f.view * Vec3::forward());
    // The half-extents of the view at distance 1, from which a ray for each pixel can be built.
    // With a 90 degree field of view tanY is 1, and x is then the aspect ratio itself.
    glUniform2f(gl::uniform(skyProgram_, "uTanHalf"), tanY * f.aspect, tanY);
    uniform3(skyProgram_, "uTop", f.sky.skyTop);
    uniform3(skyProgram_, "uHorizon", f.sky.horizon);
    uniform3(skyProgram_, "uFogColor", f.sky.fog);
    uniform3(skyProgram_, "uToLight", f.toLight);
    uniform3(skyProgram_, "uLightColor", f.sunColor, f.sunPower);
    glBindVertexArray(skyVao_);
    // One triangle whose corners the vertex shader makes without any vertex data. The empty vertex
    // array is bound because core-profile OpenGL will not draw without one.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    ++stats_.triangles;
    glDepthFunc(GL_LESS);
}

// Water, then the other see-through solids (spray), blended over the rest; the depth buffer
// stays as the opaque pass left it.
void SceneRenderer::transparentPass(const FrameSetup& f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    useScene(waterProgram_[f.shadows], f);
    // Water is drawn from both sides, so it does not vanish when the camera is below it.
    glDisable(GL_CULL_FACE);
    drawInstances(kWater, kNear, seenClear_[kWater][kNear]);
    drawInstances(kWater, kFar, seenClear_[kWater][kFar]);
    glEnable(GL_CULL_FACE);
    // The depth buffer does not hold the water, so these solids are blended over it even where
    // they lie behind its surface.
    useScene(solidProgram_[f.shadows], f);
    for (int k = 0; k < kWater; ++k)
        for (int d = 0; d < kDetailCount; ++d)
            drawInstances(static_cast<Kind>(k), static_cast<Detail>(d), seenClear_[k][d]);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Outlined figures, over everything else of the scene: first a flat silhouette where solids
// in front cover them (the depth test passes behind what is drawn), then the outline as the
// back faces of a slightly grown shell, then the figures again where they are in front, so
// the see-through solids blended over them do not wash them out and the silhouette stays
// off their own visible parts.
void SceneRenderer::outlinePass(const FrameSetup& f) {
    useScene(flatProgram_, f);
    // No layer writes depth, so each one is tested against the opaque scene and not against the
    // layers drawn before it.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_GREATER);
    for (int k = 0; k < kWater; ++k)  // a flat tint: the coarse meshes do
        drawInstances(static_cast<Kind>(k), kFar, outlineRanges_[kSilhouette][k]);
    // Used for the shell and for the redraw, whose surfaces can lie at exactly the depth the
    // opaque pass wrote; LESS would drop those.
    glDepthFunc(GL_LEQUAL);
    // With front faces culled, just the far side of the shell is left. The figure's own depth
    // hides its middle, and the rim beyond the figure's edge remains as the outline.
    glCullFace(GL_FRONT);
    for (int k = 0; k < kWater; ++k)
        drawInstances(static_cast<Kind>(k), kNear, outlineRanges_[kShell][k]);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    useScene(solidProgram_[f.shadows], f);
    for (int k = 0; k < kWater; ++k)
        drawInstances(static_cast<Kind>(k), kNear, outlineRanges_[kRedraw][k]);
    // Puts back the depth test, and below it the depth writes, that render() and the next frame's
    // passes count on.
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

}  // namespace hs
