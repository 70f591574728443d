/*
 * Builds unit quaternions from an axis and angle, Euler angles or a look direction, converts them
 * back to angles, and turns one rotation gradually into another. The Euler builder multiplies
 * three axis rotations and the reverse conversion solves that same product, so the two must change
 * together. Stepping towards a target measures the full angle first and turns the allowed share of
 * it into a blend factor. Angles are degrees at the interface and radians inside.
 */
#include "platform/math.hpp"

namespace hs {

// The half angle goes into the quaternion: 90 degrees about Y gives (0, 0.707, 0, 0.707).
Quat Quat::angleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.normalized();
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::euler(float pitch, float yaw, float roll) {
    // Z first, then X, then Y: q = qy * qx * qz.
    return (angleAxis(yaw, Vec3::up()) * angleAxis(pitch, Vec3::right()) *
            angleAxis(roll, Vec3::forward()))
        .normalized();
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.normalized();
    // A forward vector of almost no length names no direction, so the result is no rotation at
    // all.
    if (f.lengthSquared() < 1e-10f) return identity();
    Vec3 r = cross(up, f);
    if (r.lengthSquared() < 1e-10f) r = cross(Vec3::forward(), f);  // looking straight up/down
    r = r.normalized();
    Vec3 u = cross(f, r);
    // Rotation matrix with columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch divides by four times one component, chosen so that it is at least about one
    // half; the divisor stays near 2 or above. A half turn about Y has trace -1 and m11 = 1, so
    // the third branch gives s = 4 and y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

static float wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which would leave the
    // half-open range.
    return d >= 360.0f ? 0.0f : d;
}

Vec3 Quat::eulerAngles() const {
    // Inverse of q = qy * qx * qz.
    float sinPitch = 2.0f * (w * x - y * z);
    float pitch, yaw, roll;
    // Near straight up or down, yaw and roll turn about the same axis, so roll is set to 0 and yaw
    // carries both. The test also keeps the argument of asin within its range.
    if (std::fabs(sinPitch) >= 0.9999f) {
        pitch = std::copysign(kPi / 2, sinPitch);
        yaw = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
        roll = 0;
    } else {
        pitch = std::asin(sinPitch);
        yaw = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
        roll = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
    }
    return {wrap360(pitch * kRad2Deg), wrap360(yaw * kRad2Deg), wrap360(roll * kRad2Deg)};
}

// Gives the same result as q * v * inverse(q) with two cross products; it holds for unit
// quaternions.
Vec3 Quat::operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
}

Quat Quat::normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 1e-8f ? Quat{x / l, y / l, z / l, w / l} : identity();
}

float angle(Quat a, Quat b) {
    float d = std::min(std::fabs(dot(a, b)), 1.0f);
    return 2.0f * std::acos(d) * kRad2Deg;
}

Quat slerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    float d = dot(a, b);
    // q and -q are the same rotation; flipping one takes the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For almost equal rotations sin(theta) nears zero, so a normalised straight blend replaces
    // the division.
    if (d > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// With 90 degrees to go and a limit of 30, t is 1/3. A negative limit clamps to 0 in slerp and
// stays at the start.
Quat rotateTowards(Quat from, Quat to, float maxDegrees) {
    float total = angle(from, to);
    if (total < 1e-4f) return to;
    return slerp(from, to, std::min(1.0f, maxDegrees / total));
}

float deltaAngle(float from, float to) {
    // fmod leaves a value between -360 and 360, so one correction is enough: from 350 to 10 gives
    // -340, then 20.
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

float clampAngle(float degrees, float min, float max) {
    while (degrees < -360.0f) degrees += 360.0f;
    while (degrees > 360.0f) degrees -= 360.0f;
    return std::clamp(degrees, min, max);
}

}  // namespace hs
