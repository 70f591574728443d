#pragma once
// Column-major 4x4 matrices for the shaders, in the engine's left-handed convention: view
// space looks along +z with x right and y up, so a face wound clockwise seen from outside
// stays clockwise on screen (glFrontFace(GL_CW)).
#include <array>

#include "platform/math.hpp"

namespace hs {

struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(i, k) * o.at(k, j);
                r.at(i, j) = s;
            }
        return r;
    }
    // Transforms a point (w = 1) and returns x, y, z, w.
    std::array<float, 4> apply(Vec3 p) const {
        std::array<float, 4> r{};
        for (int i = 0; i < 4; ++i)
            r[i] = at(i, 0) * p.x + at(i, 1) * p.y + at(i, 2) * p.z + at(i, 3);
        return r;
    }

    // World to view: the inverse of a camera at `eye` with rotation `rotation`.
    static Mat4 view(Vec3 eye, Quat rotation) {
        Vec3 r = rotation * Vec3::right(), u = rotation * Vec3::up(),
             f = rotation * Vec3::forward();
        Mat4 v;
        const Vec3 rows[3] = {r, u, f};
        for (int i = 0; i < 3; ++i) {
            v.at(i, 0) = rows[i].x;
            v.at(i, 1) = rows[i].y;
            v.at(i, 2) = rows[i].z;
            v.at(i, 3) = -dot(rows[i], eye);
        }
        return v;
    }
    // Vertical field of view in degrees; depth maps near..far to -1..1 as OpenGL wants.
    static Mat4 perspective(float fovDegrees, float aspect, float nearPlane, float farPlane) {
        float f = 1.0f / std::tan(fovDegrees * kDeg2Rad / 2);
        Mat4 p;
        p.m = {};
        p.at(0, 0) = f / aspect;
        p.at(1, 1) = f;
        p.at(2, 2) = (farPlane + nearPlane) / (farPlane - nearPlane);
        p.at(2, 3) = -2 * farPlane * nearPlane / (farPlane - nearPlane);
        p.at(3, 2) = 1;
        return p;
    }
    // A box of half-extents `hx`, `hy` around the view axis, depths near..far.
    static Mat4 ortho(float hx, float hy, float nearPlane, float farPlane) {
        Mat4 p;
        p.at(0, 0) = 1 / hx;
        p.at(1, 1) = 1 / hy;
        p.at(2, 2) = 2 / (farPlane - nearPlane);
        p.at(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
        return p;
    }
};

// The six planes of a view-projection's frustum, for culling bounding spheres.
struct Frustum {
    std::array<std::array<float, 4>, 6> planes{};

    explicit Frustum(const Mat4& vp) {
        for (int i = 0; i < 3; ++i)
            for (int s = 0; s < 2; ++s) {
                auto& p = planes[i * 2 + s];
                float sign = s == 0 ? 1.0f : -1.0f;
                for (int c = 0; c < 4; ++c) p[c] = vp.at(3, c) + sign * vp.at(i, c);
                float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                for (float& v : p) v /= len;
            }
    }
    bool sphereVisible(Vec3 c, float radius) const {
        for (auto& p : planes)
            if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
        return true;
    }
};

}  // namespace hs
