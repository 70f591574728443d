/*
 * Holds the GLSL for the shadow map, the sky, and the solids, water and flat tints that share one
 * vertex and fragment pair. The strings carry no #version line, so it must be put in front along
 * with the defines, and both stages of a scene program need the same ones or their inputs and
 * outputs no longer match. A solid's ambient and sunlit colour travel separately from the vertex
 * stage, so a shadow darkens only the sunlit part. Water replaces the mesh normal with one derived
 * from its waves: each slope factor is amplitude times frequency (0.12 * 0.35 = 0.042), so the two
 * must change together.
 */
#include "platform/desktop/scene_shaders.hpp"

namespace hs::shaders {

// The scene's programs are built from these sources with some of SOLID, WATER, FLAT and
// SHADOWS defined: llvmpipe runs both sides of a branch on a uniform, so each program holds
// only what it draws. Solids are faceted, so they are lit per vertex; only the shadow lookup
// and the water's sheen are worked out per pixel.
const char* const kSceneVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 iPos;
layout(location = 4) in vec4 iRot;
layout(location = 5) in vec3 iScale;
layout(location = 6) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uShadowViewProj;
uniform float uTime;
uniform vec3 uEye;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec2 uFog;
uniform int uTwoSided;  // 1: meshes drawn from both sides
out vec4 vColor;
#ifdef SOLID
out vec4 vDirect;  // the sunlit part, scaled by the shadow; fog in a
#endif
#ifdef WATER
out vec3 vWorld;
out vec3 vNormal;
#endif
#ifdef SHADOWS
out vec3 vShadow;
#endif
vec3 rotate(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
void main() {
    vec3 world = iPos + rotate(iRot, aPos * iScale);
    vColor = aColor * iColor;
#ifdef WATER
    // Three travelling waves; the normal follows their slopes.
    float a1 = world.x * 0.35 + uTime * 1.3;
    float a2 = world.z * 0.27 - uTime * 1.1 + world.x * 0.1;
    float a3 = (world.x + world.z) * 0.6 + uTime * 2.1;
    world.y += 0.12 * sin(a1) + 0.10 * sin(a2) + 0.04 * sin(a3);
    float dx = 0.042 * cos(a1) + 0.010 * cos(a2) + 0.024 * cos(a3);
    float dz = 0.027 * cos(a2) + 0.024 * cos(a3);
    vec3 n = normalize(vec3(-dx, 1.0, -dz));
    vWorld = world;
    vNormal = n;
#else
    vec3 n = normalize(rotate(iRot, aNormal / max(abs(iScale), vec3(1e-4))));
#endif
#ifdef SOLID
    vec3 toEye = uEye - world;
    // Meshes drawn from both sides are lit on the side seen.
    if (uTwoSided == 1 && dot(n, toEye) < 0.0) n = -n;
    float fog = clamp((length(toEye) - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
    vDirect = vec4(vColor.rgb * uLightColor * max(dot(n, uToLight), 0.0), fog);
    vColor.rgb *= uAmbient * (0.8 + 0.2 * n.y);
#endif
#ifdef SHADOWS
    // Offsetting along the normal keeps lit faces from shadowing themselves.
    vec4 s = uShadowViewProj * vec4(world + n * 0.12, 1.0);
    vShadow = s.xyz * 0.5 + 0.5;
#endif
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// FLAT is tested first and passes the tint through without light or fog; with neither FLAT nor
// SOLID defined the water branch is built. The shadow map must have depth comparison enabled,
// since sampler2DShadow returns the comparison's result, not a depth. In lit(), the shadow has
// full strength from 1/12 of the box's width inwards: at 1/24 from an edge the fade is 0.5, so a
// fully shadowed point still gets half its sunlight. Water grows more opaque at grazing angles: an
// alpha of 0.5 stays 0.5 seen straight on and rises to 0.8 edge-on. Fog is mixed in last, so
// distance also hides highlights.
const char* const kSceneFragment = R"(
in vec4 vColor;
#ifdef SOLID
in vec4 vDirect;
#endif
#ifdef WATER
in vec3 vWorld;
in vec3 vNormal;
uniform vec3 uEye;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec2 uFog;
#endif
uniform vec3 uFogColor;
#ifdef SHADOWS
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
#endif
out vec4 fragColor;
float lit() {
#ifdef SHADOWS
    // Percentage-closer filtering: the linear filter blends four comparisons; soft shadows
    // take four such lookups half a texel around, softening the edge over about three texels.
    vec3 at = vec3(vShadow.xy, min(vShadow.z, 1.0));
#ifdef SOFT_SHADOWS
    vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
    float sum = 0.25 * (texture(uShadowMap, at + vec3(-0.5 * texel, 0.0)) +
                        texture(uShadowMap, at + vec3(0.5 * texel.x, -0.5 * texel.y, 0.0)) +
                        texture(uShadowMap, at + vec3(-0.5 * texel.x, 0.5 * texel.y, 0.0)) +
                        texture(uShadowMap, at + vec3(0.5 * texel, 0.0)));
#else
    float sum = texture(uShadowMap, at);
#endif
    // Fades out towards the edge of the shadow's box (and lit beyond it) instead of ending in
    // a line.
    vec2 edge = min(vShadow.xy, 1.0 - vShadow.xy);
    float fade = clamp(min(edge.x, edge.y) * 12.0, 0.0, 1.0) * step(vShadow.z, 1.0);
    return mix(1.0, sum, fade);
#else
    return 1.0;
#endif
}
void main() {
#if defined(FLAT)
    fragColor = vColor;
#elif defined(SOLID)
    vec3 color = vColor.rgb + vDirect.rgb * lit();
    fragColor = vec4(mix(color, uFogColor, vDirect.a), vColor.a);
#else
    vec3 n = normalize(vNormal);
    float shade = lit();
    vec3 toEye = uEye - vWorld;
    float dist = length(toEye);
    vec3 v = toEye / dist;
    vec3 color = vColor.rgb * (uAmbient * (0.8 + 0.2 * n.y) +
                               uLightColor * max(dot(n, uToLight), 0.0) * shade);
    float fresnel = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    vec3 h = normalize(v + uToLight);
    float spec = pow(max(dot(n, h), 0.0), 80.0) * shade;
    color = mix(color, uFogColor, fresnel * 0.45) + uLightColor * spec * 0.6;
    float alpha = mix(vColor.a, 1.0, fresnel * 0.6);
    float fog = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
    fragColor = vec4(mix(color, uFogColor, fog), alpha);
#endif
}
)";

// Places vertices just as the scene's vertex shader places solids, with the same attribute
// locations, so the same vertex arrays serve both. Its uViewProj must be the matrix the scene gets
// as uShadowViewProj, or lookups land on the wrong texels. rotate() needs a unit quaternion: (0,
// 0.707, 0, 0.707), a quarter turn about y, takes (1, 0, 0) to (0, 0, -1), while any other length
// would also distort the shape.
const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec3 iPos;
layout(location = 4) in vec4 iRot;
layout(location = 5) in vec3 iScale;
uniform mat4 uViewProj;
vec3 rotate(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
void main() {
    gl_Position = uViewProj * vec4(iPos + rotate(iRot, aPos * iScale), 1.0);
}
)";

// Empty because the pass needs only depth, which the rasterizer writes by itself; with no colour
// output, the framebuffer needs no colour attachment.
const char* const kShadowFragment = R"(
void main() {}
)";

// A triangle over the whole screen at the far plane, so it only fills what nothing covers.
const char* const kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Rebuilds each pixel's view ray from the camera's axes and the tangents of its half angles,
// normalizing here because interpolated rays differ in length. With a level camera and a 60 degree
// vertical view, the top edge has d.y = 0.5, already about 98% uTop. The sun is a tight disc plus
// a wide, faint glow, and both need uToLight at unit length, as the high powers magnify any error.
// The triangle lies at depth 1, so over a depth buffer cleared to 1 the depth test must accept
// equal values.
const char* const kSkyFragment = R"(
in vec2 vNdc;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
uniform vec2 uTanHalf;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uFogColor;
uniform vec3 uToLight;
uniform vec3 uLightColor;
out vec4 fragColor;
void main() {
    vec3 d = normalize(uForward + uRight * vNdc.x * uTanHalf.x + uUp * vNdc.y * uTanHalf.y);
    vec3 c = d.y >= 0.0 ? mix(uHorizon, uTop, smoothstep(0.0, 0.55, d.y))
                        : mix(uHorizon, uFogColor, smoothstep(0.0, -0.15, d.y));
    float sun = max(dot(d, uToLight), 0.0);
    c += uLightColor * (pow(sun, 600.0) * 1.2 + pow(sun, 12.0) * 0.12);
    fragColor = vec4(c, 1.0);
}
)";

}  // namespace hs::shaders
