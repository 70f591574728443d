#pragma once
// GLSL sources of the scene renderer's programs (the #version line is added by gl::program).
//   scene:  instanced solids lit by the sun with a shadow lookup and fog, a rolling water
//           surface with a fresnel sheen, or flat tints, as the defines put before it say.
//   shadow: depth only, from the sun.
//   sky:    one full-screen triangle at the far plane, a gradient with the sun's disc.
namespace hs::shaders {

extern const char* const kSceneVertex;
extern const char* const kSceneFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;

}  // namespace hs::shaders
