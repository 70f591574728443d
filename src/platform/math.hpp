/*
 * Defines the vector and quaternion value types along with free functions for products, distances
 * and interpolation. Plain arithmetic is inline so that it can be used in constant expressions,
 * while rotation work that needs trigonometry is only declared. Default construction gives the
 * neutral value, a zero vector or the identity rotation. Functions take and return values, so no
 * state is shared between calls.
 */
#pragma once
// Vectors and rotations in the engine's convention: left-handed, Y up, Z forward, X right;
// Euler angles in degrees applied Z, then X, then Y (roll, pitch, yaw).
#include <algorithm>
#include <cmath>

namespace hs {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    constexpr Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    constexpr Vec3& operator*=(float s) { return *this = *this * s; }
    // Compares components exactly, without tolerance; a vector holding NaN is not equal to itself.
    constexpr bool operator==(const Vec3&) const = default;

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    // A vector no longer than 1e-5 becomes the zero vector instead of being divided by a vanishing
    // length. Callers that need a direction must test for that, as lookRotation does.
    Vec3 normalized() const {
        float l = length();
        return l > 1e-5f ? *this / l : Vec3{};
    }

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};

constexpr Vec3 operator*(float s, Vec3 v) {
    return v * s;
}
constexpr float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The operand order sets the sign: cross(up, forward) is right, (0,1,0) x (0,0,1) = (1,0,0).
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(Vec3 a, Vec3 b) {
    return (a - b).length();
}
// Does not clamp t, unlike the scalar version below, so t = 1.5 goes past b by half the distance.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}
constexpr Vec3 scale(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
// Returns the target itself once it is within one step, so repeated calls arrive exactly and don't
// overshoot. The second length test prevents a division by zero when maxStep is negative and both
// points coincide.
inline Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
    Vec3 d = to - from;
    float len = d.length();
    return len <= maxStep || len < 1e-6f ? to : from + d / len * maxStep;
}

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat identity() { return {}; }

    static Quat angleAxis(float degrees, Vec3 axis);
    static Quat euler(float pitch, float yaw, float roll);  // degrees about X, Y, Z
    static Quat euler(Vec3 degrees) { return euler(degrees.x, degrees.y, degrees.z); }
    // Rotation whose forward is `forward` and whose up is as close to `up` as possible.
    static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());

    // Euler angles in degrees, each in [0, 360).
    Vec3 eulerAngles() const;

    // The right operand acts first: (a * b) * v equals a * (b * v).
    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vec3 operator*(Vec3 v) const;
    constexpr Quat inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
    Quat normalized() const;
    // Compares components, so q and -q differ here although angle() gives 0 between them.
    constexpr bool operator==(const Quat&) const = default;
};

constexpr float dot(Quat a, Quat b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
float angle(Quat a, Quat b);  // degrees between two rotations
// t is clamped to [0, 1], so the result never passes either end.
Quat slerp(Quat a, Quat b, float t);
Quat rotateTowards(Quat from, Quat to, float maxDegrees);

inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
// Wraps an angle into (-180, 180].
float deltaAngle(float from, float to);
// Takes whole turns off before limiting, so 725 becomes 5. min must not exceed max, as std::clamp
// requires.
float clampAngle(float degrees, float min, float max);

}  // namespace hs
