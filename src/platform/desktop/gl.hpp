#pragma once
// OpenGL 3.3 core through the system's libGL, which exports every core entry point on Linux
// (Mesa), so no loader is needed.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>

namespace hs::gl {

// Compiles and links a program; throws std::runtime_error with the driver's log on failure
// (a shader that does not build is a bug of this program, not of the machine).
GLuint program(const char* name, const std::string& vertex, const std::string& fragment);

// Uniform locations by name, looked up once per program.
GLint uniform(GLuint program, const char* name);

}  // namespace hs::gl
