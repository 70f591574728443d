#pragma once
// The low-poly humanoid: which solids make a figure of a build and height, and how they are
// posed from the animation parameters. Pure geometry in the figure's own frame (feet on y = 0,
// facing +z), so it can be checked without drawing.
#include <array>
#include <optional>
#include <vector>

#include "platform/color.hpp"
#include "platform/math.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

// What the Animator says this frame, through the figure's pose table.
struct FigureCues {
    std::array<bool, kFigurePoseCount> held{};
    std::optional<FigurePose> gesture;  // a gesture's trigger fired this frame

    FigureCues& hold(FigurePose p) {
        held[static_cast<int>(p)] = true;
        return *this;
    }
    bool holds(FigurePose p) const { return held[static_cast<int>(p)]; }
};

// Blend weights and clocks carried from frame to frame, so poses ease in and out.
struct FigureMotion {
    std::array<float, kFigurePoseCount> weight{};
    FigurePose gesture = FigurePose::Wave;
    float gestureLeft = 0;  // seconds
    float stridePhase = 0;
    float clock = 0;
    int steps = 0;  // feet put down so far, for footstep sounds

    void advance(const FigureCues& cues, float dt);
    float of(FigurePose p) const { return weight[static_cast<int>(p)]; }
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
