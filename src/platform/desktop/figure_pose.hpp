#pragma once
// The low-poly humanoid: which solids make a figure of a build and height, and how they are
// posed from the animation parameters. Pure geometry in the figure's own frame (feet on y = 0,
// facing +z), so it can be checked without drawing.
#include <vector>

#include "platform/color.hpp"
#include "platform/math.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

// What the Animator says this frame.
struct FigureCues {
    bool walking = false, crouch = false, win = false, winMale = false, lose = false;
    int emote = -1;  // an emote trigger fired this frame: 0 waves, 1 dances
};

// Blend weights and clocks carried from frame to frame, so poses ease in and out.
struct FigureMotion {
    float walk = 0, crouch = 0, win = 0, winMale = 0, lose = 0, emote = 0;
    int emoteKind = 0;
    float emoteLeft = 0;  // seconds
    float stridePhase = 0;
    float clock = 0;
    int steps = 0;  // feet put down so far, for footstep sounds

    void advance(const FigureCues& cues, float dt);
};

struct FigurePart {
    ShapeRenderer::Shape shape;
    Vec3 center;  // figure frame
    Quat rotation;
    Vec3 size;
    Color color;
};

std::vector<FigurePart> poseFigure(FigureRenderer::Build build, float height,
                                   const Material& material, const FigureMotion& motion);

}  // namespace hs
