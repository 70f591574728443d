/*
 * Turns a figure's cues into a list of coloured shapes, in two stages. FigureMotion::advance()
 * moves the clock, the blend weights and the stride phase on by one time step. poseFigure() then
 * reads that state without changing it, computes joint angles for the poses, blends them by weight
 * and hangs boxes, spheres, cylinders and cones on the resulting skeleton. Advance the motion
 * before posing, or the figure shows the previous step. The pose functions depend on nothing but
 * the time or phase they are given, so the same motion state gives the same figure.
 */
#include "platform/desktop/figure_pose.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace hs {

namespace {

using Shape = ShapeRenderer::Shape;

// Joint angles in degrees. Positive pitch swings a hanging limb backwards and tips an upright
// one forwards; roll moves an arm or leg away from the body.
struct Angles {
    float lift = 0;  // whole body up, fraction of the height (jumps, slumps)
    float torsoPitch = 0, torsoRoll = 0, headPitch = 0, hipRoll = 0;
    // Index 0 is the limb on the -x side, 1 the one on +x. Arm roll is stored as "outwards" for
    // both; poseFigure() flips its sign for side 0. The default of 6 keeps hanging arms clear of
    // the body.
    float armPitch[2] = {0, 0}, armRoll[2] = {6, 6};
    // The knee angle is relative to the thigh, so a thigh at -88 with a knee at 112 leaves the
    // shin at 24 degrees from vertical.
    float thigh[2] = {0, 0}, knee[2] = {0, 0};
};

// Blends every joint linearly from a to b. At weight 0 the lower layer comes back unchanged; there
// is no upper clamp, so the weights must stay within 1, as toward() ensures.
Angles mix(const Angles& a, const Angles& b, float t) {
    if (t <= 0) return a;
    auto l = [t](float x, float y) { return x + (y - x) * t; };
    Angles r;
    r.lift = l(a.lift, b.lift);
    r.torsoPitch = l(a.torsoPitch, b.torsoPitch);
    r.torsoRoll = l(a.torsoRoll, b.torsoRoll);
    r.headPitch = l(a.headPitch, b.headPitch);
    r.hipRoll = l(a.hipRoll, b.hipRoll);
    for (int i = 0; i < 2; ++i) {
        r.armPitch[i] = l(a.armPitch[i], b.armPitch[i]);
        r.armRoll[i] = l(a.armRoll[i], b.armRoll[i]);
        r.thigh[i] = l(a.thigh[i], b.thigh[i]);
        r.knee[i] = l(a.knee[i], b.knee[i]);
    }
    return r;
}

constexpr float kTau = 2 * kPi;

Angles idlePose(float t) {
    Angles a;
    float breath = std::sin(t * kTau / 3.2f);
    a.torsoPitch = 1.5f * breath;
    a.armPitch[0] = 2 * breath;
    a.armPitch[1] = -2 * breath;
    return a;
}

// `s` is the stride phase in radians, one full stride (both feet) per turn. Thighs swing in
// opposition, and each arm swings against the leg on its own side.
Angles walkPose(float s) {
    Angles a;
    // The cosine is the rate of change of the sine, so its sign tells which leg is travelling
    // forwards.
    float swing = std::sin(s), lift = std::cos(s);
    a.thigh[0] = -28 * swing;
    a.thigh[1] = 28 * swing;
    // The knee bends while the leg swings forwards.
    a.knee[0] = 38 * std::max(0.0f, lift);
    a.knee[1] = 38 * std::max(0.0f, -lift);
    a.armPitch[0] = 26 * swing;
    a.armPitch[1] = -26 * swing;
    a.armRoll[0] = a.armRoll[1] = 8;
    a.torsoPitch = 5;
    a.torsoRoll = 2 * swing;
    return a;
}

Angles crouchPose(float t) {
    Angles a;
    a.thigh[0] = a.thigh[1] = -88;
    a.knee[0] = a.knee[1] = 112;
    a.torsoPitch = 32;
    // The head turns relative to the torso, so 32 degrees forwards and 24 back leave the face
    // tipped down by just 8.
    a.headPitch = -24;
    a.armPitch[0] = a.armPitch[1] = -40;
    a.armRoll[0] = a.armRoll[1] = 12;
    a.torsoRoll = 1.5f * std::sin(t * kTau / 2.5f);
    return a;
}

Angles slumpPose(float t) {
    Angles a;
    a.torsoPitch = 24;
    a.headPitch = 38;
    a.armPitch[0] = a.armPitch[1] = -10;
    a.armRoll[0] = a.armRoll[1] = 3;
    a.thigh[0] = a.thigh[1] = -8;
    a.knee[0] = a.knee[1] = 14;
    a.torsoRoll = 3 * std::sin(t * kTau / 4);
    return a;
}

Angles cheerPose(float t) {
    Angles a;
    // The absolute sine gives one hop per half wave, 1.8 a second, with a sharp bounce at the
    // ground.
    float hop = std::fabs(std::sin(t * kPi * 1.8f));
    a.lift = 0.09f * hop;
    a.armPitch[0] = a.armPitch[1] = -168;
    a.armRoll[0] = a.armRoll[1] = 22 + 10 * std::sin(t * 12);
    a.knee[0] = a.knee[1] = 30 * hop;
    a.thigh[0] = a.thigh[1] = -15 * hop;
    a.headPitch = -12;
    return a;
}

Angles fistPumpPose(float t) {
    Angles a;
    float pump = std::sin(t * 9);
    a.armPitch[1] = -150 + 25 * pump;  // right fist pumping
    a.armRoll[1] = 12;
    a.armPitch[0] = -12;  // left hand on the hip
    a.armRoll[0] = 38;
    a.lift = 0.02f * std::fabs(pump);
    a.torsoRoll = -4;
    a.headPitch = -10;
    return a;
}

Angles wavePose(float t) {
    Angles a;
    a.armPitch[1] = -152;
    a.armRoll[1] = 22 + 28 * std::sin(t * 10);
    a.headPitch = -6;
    return a;
}

Angles dancePose(float t) {
    Angles a;
    float beat = std::sin(t * kTau * 1.5f);  // dance
    a.hipRoll = 10 * beat;
    // The torso hangs from the pelvis, so this counter-roll nearly cancels the hips: 10 - 8 leaves
    // a lean of 2 degrees.
    a.torsoRoll = -8 * beat;
    a.armPitch[0] = -90 + 60 * beat;
    a.armPitch[1] = -90 - 60 * beat;
    a.armRoll[0] = a.armRoll[1] = 25;
    float bounce = std::fabs(std::sin(t * kTau * 1.5f));
    a.lift = 0.025f * bounce;
    a.knee[0] = a.knee[1] = 16 * bounce;
    a.thigh[0] = a.thigh[1] = -8 * bounce;
    return a;
}

// Moves a weight linearly towards 1 or 0 and stops there. At 60 frames a second each step is 0.1,
// so a blend takes ten frames.
float toward(float w, bool on, float dt) {
    const float rate = 6;  // full blend in about a sixth of a second
    return std::clamp(w + (on ? dt : -dt) * rate, 0.0f, 1.0f);
}

// The roll applies first, then the pitch: the limb is spread sideways and then swung as a whole
// about the parent's left-right axis.
Quat pitchRoll(float pitch, float roll) {
    return Quat::angleAxis(pitch, Vec3::right()) * Quat::angleAxis(roll, Vec3::forward());
}

// Fractions of the figure's height. Torso length is not listed, because poseFigure() gives the
// torso whatever the other parts leave.
struct Proportions {
    float head, torsoWidth, legLength, legWidth, armLength, armWidth, shoe;
};

Proportions proportionsOf(FigureRenderer::Build b) {
    switch (b) {
        case FigureRenderer::Build::Adult:
            return {0.135f, 0.27f, 0.46f, 0.105f, 0.40f, 0.075f, 0.035f};
        case FigureRenderer::Build::ChildInDress:
            return {0.17f, 0.23f, 0.43f, 0.095f, 0.38f, 0.07f, 0.035f};
        case FigureRenderer::Build::Child:
            break;
    }
    return {0.17f, 0.25f, 0.43f, 0.1f, 0.38f, 0.075f, 0.035f};
}

}  // namespace

// `dt` is in seconds. Weights are updated before the stride, since the stride's speed reads the
// new crouch weight.
void FigureMotion::advance(const FigureCues& cues, float dt) {
    clock += dt;
    // A new gesture replaces the one playing and restarts the timer; the old one's weight then
    // fades while the new one's rises, which cross-fades them.
    if (cues.gesture) {
        gesture = *cues.gesture;
        gestureLeft = gesture == FigurePose::Dance ? 3.5f : 2.5f;
    }
    gestureLeft = std::max(0.0f, gestureLeft - dt);
    for (int i = 0; i < kFigurePoseCount; ++i) {
        // The time check matters: `gesture` keeps its last value after it has run out.
        const bool playing = gestureLeft > 0 && static_cast<int>(gesture) == i;
        weight[i] = toward(weight[i], cues.held[i] || playing, dt);
    }
    // A stride a little under 0.6 s, slower while crouchWeight; the phase holds when standing.
    if (cues.holds(FigurePose::Walk)) {
        float before = stridePhase;
        // 1.7 strides a second upright, 1.2 fully crouched. Only the cue moves the phase, so when
        // walking stops the legs fade out from where they were.
        stridePhase += dt * kTau * (1.7f - 0.5f * of(FigurePose::Crouch));
        // A foot lands at every half stride.
        if (std::floor(stridePhase / kPi) != std::floor(before / kPi)) ++steps;
        // Wrapping keeps the float precise. It must be by whole strides, so that the pose does not
        // jump, and come after the step test, which would otherwise take the wrap for a footfall.
        stridePhase = std::fmod(stridePhase, kTau * 64);
    }
}

std::vector<FigurePart> poseFigure(FigureRenderer::Build build, float height,
                                   const Material& material, const FigureMotion& m) {
    const float H = height;
    const Proportions p = proportionsOf(build);
    const Color base = material.color("base", Color{0.8f, 0.6f, 0.5f, 1});
    // Skin and shirt fall back to the base colour, so a material with only "base" still colours
    // both.
    const Color skin = material.color("skin", base);
    const Color hair = material.color("hair", Color{0.25f, 0.15f, 0.08f, 1});
    const Color shirt = material.color("shirt", base);
    const Color trousers = material.color("trousers", Color{0.2f, 0.25f, 0.45f, 1});
    const Color shoes = material.color("shoes", Color{0.15f, 0.12f, 0.1f, 1});

    // Layers: walk over idle; crouchWeight (sneaking keeps half the stride); then the end-of-round
    // poses and emotes over everything.
    using P = FigurePose;
    const float walkWeight = m.of(P::Walk), crouchWeight = m.of(P::Crouch);
    Angles walk = walkPose(m.stridePhase);
    Angles a = mix(idlePose(m.clock), walk, walkWeight);
    Angles crouched = crouchPose(m.clock);
    for (int i = 0; i < 2; ++i) {
        // Added to the crouch before blending: at full walk and crouch the thighs swing 14 degrees
        // either side of -88.
        crouched.thigh[i] += 0.5f * walkWeight * walk.thigh[i];
        crouched.armPitch[i] += 0.5f * walkWeight * walk.armPitch[i];
    }
    // Order is priority: each layer covers those before it in proportion to its weight, so a dance
    // at full weight hides everything else.
    a = mix(a, crouched, crouchWeight);
    a = mix(a, slumpPose(m.clock), m.of(P::Slump));
    a = mix(a, cheerPose(m.clock), m.of(P::Cheer));
    a = mix(a, fistPumpPose(m.clock), m.of(P::FistPump));
    a = mix(a, wavePose(m.clock), m.of(P::Wave));
    a = mix(a, dancePose(m.clock), m.of(P::Dance));

    std::vector<FigurePart> parts;
    // Enough for the fullest figure, 42 parts with a dress and spiky hair, so the vector does not
    // regrow.
    parts.reserve(48);
    auto add = [&](Shape s, Vec3 c, Quat r, Vec3 size, Color col) {
        parts.push_back({s, c, r, size, col});
    };

    const float legW = p.legWidth * H, shoeH = p.shoe * H;
    const float L1 = p.legLength * H * 0.5f, L2 = L1;
    const float torsoW = p.torsoWidth * H, torsoD = 0.55f * torsoW;
    const float neck = 0.025f * H, headD = p.head * H;
    const float hipRest = shoeH + 2 * L1;
    // The torso takes the remaining height. For a child of height 1: 1 - 0.17 - 0.025 - 0.465 =
    // 0.34.
    const float torsoLen = H - headD - neck - hipRest;
    const Quat pelvisRot = Quat::angleAxis(a.hipRoll, Vec3::forward());

    // Legs first: the lower foot stands on the ground, and crouching keeps the feet under the
    // figure's origin.
    Quat thighRot[2], shinRot[2];
    float reach = 0, footZ = 0;
    for (int i = 0; i < 2; ++i) {
        thighRot[i] = pelvisRot * pitchRoll(a.thigh[i], i == 0 ? -2.0f : 2.0f);
        shinRot[i] = thighRot[i] * Quat::angleAxis(a.knee[i], Vec3::right());
        Vec3 ankle = thighRot[i] * Vec3{0, -L1, 0} + shinRot[i] * Vec3{0, -L2, 0};
        // The leg reaching furthest down sets the pelvis height; the other foot may hang above the
        // ground.
        reach = std::max(reach, -ankle.y);
        footZ += ankle.z / 2;
    }
    // For a fully crouched child of height 1, the pelvis drops from about 0.465 to 0.24 and moves
    // back about 0.13, under which the feet return to the origin. Scaling by the crouch weight
    // leaves an upright walk unshifted.
    const Vec3 pelvis{0, shoeH + reach + a.lift * H, -footZ * crouchWeight};
    const Quat upper = pelvisRot * pitchRoll(a.torsoPitch, a.torsoRoll);

    // Hips and legs: round joints at hip and knee, so that thigh and shin meet without a
    // gap or a corner whatever the pose; rounded shoes.
    add(Shape::Box, pelvis + pelvisRot * Vec3{0, 0.02f * H, 0}, pelvisRot,
        {torsoW * 0.9f, 0.1f * H, torsoD * 0.98f}, trousers);
    for (int i = 0; i < 2; ++i) {
        float side = i == 0 ? -1.0f : 1.0f;
        Vec3 hip = pelvis + pelvisRot * Vec3{side * (torsoW / 2 - legW * 0.6f), 0, 0};
        Vec3 knee = hip + thighRot[i] * Vec3{0, -L1, 0};
        Vec3 ankle = knee + shinRot[i] * Vec3{0, -L2, 0};
        add(Shape::Sphere, hip, thighRot[i], Vec3{1.08f, 1.08f, 1.08f} * legW, trousers);
        add(Shape::Cylinder, hip + thighRot[i] * Vec3{0, -L1 / 2, 0}, thighRot[i],
            {legW * 1.04f, L1, legW * 1.04f}, trousers);
        add(Shape::Sphere, knee, shinRot[i], Vec3{0.98f, 0.98f, 0.98f} * legW, trousers);
        add(Shape::Cylinder, knee + shinRot[i] * Vec3{0, -L2 / 2, 0}, shinRot[i],
            {legW * 0.92f, L2, legW * 0.92f}, trousers);
        // Shoes follow the pelvis and not the shin, so the soles stay level while the knees bend.
        add(Shape::Sphere, ankle + pelvisRot * Vec3{0, -shoeH * 0.35f, 0.03f * H}, pelvisRot,
            {legW * 1.1f, shoeH * 1.7f, 0.16f * H}, shoes);
    }
    if (build == FigureRenderer::Build::ChildInDress)
        add(Shape::Cone, pelvis + pelvisRot * Vec3{0, -0.05f * H, 0}, pelvisRot,
            {torsoW * 1.35f, 0.22f * H, torsoD * 1.6f}, trousers);

    // Torso (into round shoulders), neck and head.
    const float chest = torsoLen - torsoD / 2;
    add(Shape::Box, pelvis + upper * Vec3{0, chest / 2, 0}, upper, {torsoW, chest, torsoD}, shirt);
    add(Shape::Cylinder, pelvis + upper * Vec3{0, chest, 0},
        upper * Quat::angleAxis(90, Vec3::forward()), {torsoD, torsoW, torsoD}, shirt);
    // Longer than the gap by 0.05 of the height, so both ends sink into torso and head and no seam
    // opens when the head tilts.
    add(Shape::Cylinder, pelvis + upper * Vec3{0, torsoLen + neck / 2, 0}, upper,
        {0.065f * H, neck + 0.05f * H, 0.065f * H}, skin);
    const Quat headRot = upper * Quat::angleAxis(a.headPitch, Vec3::right());
    const Vec3 neckTop = pelvis + upper * Vec3{0, torsoLen + neck, 0};
    const Vec3 head = neckTop + headRot * Vec3{0, headD / 2, 0};
    // Face positions are in head heights from the head's centre, +z being the front, so features
    // scale and turn with the head.
    auto onFace = [&](Vec3 local) { return head + headRot * (local * headD); };
    add(Shape::Sphere, head, headRot, {headD * 0.9f, headD, headD * 0.95f}, skin);
    const Color dark{0.08f, 0.07f, 0.1f, 1}, white{0.96f, 0.96f, 0.94f, 1};
    const Color lips{skin.r * 0.75f, skin.g * 0.5f, skin.b * 0.5f, 1};
    for (float side : {-1.0f, 1.0f}) {
        add(Shape::Sphere, onFace({side * 0.17f, 0.05f, 0.4f}), headRot,
            Vec3{0.17f, 0.19f, 0.1f} * headD, white);
        // Set further forward than the white, reaching 0.47 against 0.45, so that the dark part
        // shows in front.
        add(Shape::Sphere, onFace({side * 0.17f, 0.04f, 0.44f}), headRot,
            Vec3{0.1f, 0.12f, 0.06f} * headD, dark);
        add(Shape::Box, onFace({side * 0.18f, 0.2f, 0.42f}),
            headRot * Quat::angleAxis(side * -8, Vec3::forward()), Vec3{0.2f, 0.04f, 0.05f} * headD,
            hair);
        add(Shape::Sphere, onFace({side * 0.45f, 0.0f, 0.0f}), headRot,
            Vec3{0.12f, 0.22f, 0.16f} * headD, skin);  // ears
    }
    add(Shape::Sphere, onFace({0, -0.08f, 0.46f}), headRot, Vec3{0.12f, 0.14f, 0.12f} * headD,
        skin);  // nose
    add(Shape::Box, onFace({0, -0.25f, 0.42f}), headRot, Vec3{0.22f, 0.045f, 0.05f} * headD, lips);
    // Hair by the skin's style, else by the build; it leaves the face uncovered, so that
    // the sun falls on the face and not the hair's shadow.
    const std::string_view defaultHair = build == FigureRenderer::Build::Child   ? "short"
                                         : build == FigureRenderer::Build::Adult ? "crop"
                                                                                 : "bun";
    const std::string_view style = material.style("hair", defaultHair);
    auto hairPart = [&](Shape shape, Vec3 at, Vec3 size, Quat tilt = Quat::identity()) {
        add(shape, onFace(at), headRot * tilt, size * headD, hair);
    };
    if (style == "cap") {
        const Color cap = material.color("cap", shirt);
        add(Shape::Sphere, onFace({0, 0.24f, -0.06f}), headRot, Vec3{1.02f, 0.66f, 1.04f} * headD,
            cap);
        add(Shape::Box, onFace({0, 0.3f, 0.5f}), headRot * Quat::angleAxis(-8, Vec3::right()),
            Vec3{0.8f, 0.05f, 0.42f} * headD, cap);  // the peak
        hairPart(Shape::Sphere, {0, -0.05f, -0.2f}, {0.9f, 0.6f, 0.7f});
    } else if (style == "crop") {
        hairPart(Shape::Sphere, {0, 0.27f, -0.12f}, {0.98f, 0.58f, 1.0f});
    } else if (style == "spiky") {
        hairPart(Shape::Sphere, {0, 0.24f, -0.13f}, {1.0f, 0.72f, 1.02f});
        // Five cones from x -0.32 to 0.32, tilted from 24 to -24 degrees so that they fan
        // outwards.
        for (int i = -2; i <= 2; ++i)
            hairPart(Shape::Cone, {0.16f * static_cast<float>(i), 0.5f, 0.05f},
                     {0.22f, 0.36f, 0.22f},
                     Quat::angleAxis(-12.0f * static_cast<float>(i), Vec3::forward()));
    } else if (style == "long" || style == "bun" || style == "ponytail") {
        hairPart(Shape::Sphere, {0, 0.2f, -0.12f}, {1.04f, 0.8f, 1.04f});
        if (style == "long") hairPart(Shape::Sphere, {0, -0.25f, -0.3f}, {0.96f, 1.05f, 0.45f});
        if (style == "bun") hairPart(Shape::Sphere, {0, 0.12f, -0.58f}, {0.34f, 0.34f, 0.34f});
        if (style == "ponytail") {
            hairPart(Shape::Sphere, {0, 0.05f, -0.56f}, {0.26f, 0.26f, 0.26f});
            hairPart(Shape::Sphere, {0, -0.35f, -0.62f}, {0.26f, 0.7f, 0.24f});
        }
    } else {  // "short"
        // Any style name not matched above also ends here, so an unknown one still gets hair.
        hairPart(Shape::Sphere, {0, 0.24f, -0.13f}, {1.0f, 0.72f, 1.02f});
        hairPart(Shape::Box, {0, 0.36f, 0.27f}, {0.78f, 0.16f, 0.22f},
                 Quat::angleAxis(-20, Vec3::right()));  // fringe
    }

    // Arms: a round shoulder in the torso's side, sleeve, elbow, forearm and a hand in
    // proportion to the wrist.
    const float armL = p.armLength * H, armW = p.armWidth * H;
    const bool longSleeves = material.style("sleeves", "short") == "long";
    for (int i = 0; i < 2; ++i) {
        float side = i == 0 ? -1.0f : 1.0f;
        Vec3 shoulder =
            pelvis + upper * Vec3{side * (torsoW / 2 + armW * 0.25f), torsoLen - armW * 0.55f, 0};
        // The side's sign mirrors the roll, so a positive angle moves either arm outwards.
        Quat r = upper * pitchRoll(a.armPitch[i], side * a.armRoll[i]);
        const float upperL = armL * 0.47f, lowerL = armL - upperL;
        const Vec3 elbow = shoulder + r * Vec3{0, -upperL, 0};
        // The forearm bends a little forwards, more when the arm swings or is raised.
        const Quat fore =
            r * Quat::angleAxis(-12 - 0.15f * std::fabs(a.armPitch[i]), Vec3::right());
        add(Shape::Sphere, shoulder, r, Vec3{1.2f, 1.2f, 1.2f} * armW, shirt);
        add(Shape::Cylinder, shoulder + r * Vec3{0, -upperL / 2, 0}, r,
            {armW * 1.08f, upperL, armW * 1.08f}, shirt);
        add(Shape::Sphere, elbow, r, Vec3{0.9f, 0.9f, 0.9f} * armW, longSleeves ? shirt : skin);
        add(Shape::Cylinder, elbow + fore * Vec3{0, -lowerL / 2, 0}, fore,
            {armW * 0.85f, lowerL, armW * 0.85f}, longSleeves ? shirt : skin);
        // The hand overlaps the forearm's end, which hides the joint.
        add(Shape::Sphere, elbow + fore * Vec3{0, -lowerL - armW * 0.35f, 0}, fore,
            Vec3{0.85f, 1.05f, 0.7f} * armW, skin);
    }
    return parts;
}

}  // namespace hs
