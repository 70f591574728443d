/*
 * Builds shader programs from source strings and looks up their uniforms. Both need a current
 * OpenGL context.
 */
#include "platform/desktop/gl.hpp"

#include <stdexcept>

namespace hs::gl {

namespace {
GLuint compile(const char* name, GLenum kind, const std::string& source) {
    GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        // The driver cuts the log to the buffer and ends it with a zero, so a long log is
        // shortened.
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        throw std::runtime_error(std::string(name) +
                                 (kind == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                                 " shader: " + log);
    }
    return s;
}
}  // namespace

GLuint program(const char* name, const std::string& vertex, const std::string& fragment) {
    // GLSL wants the version line before any other code, so the sources passed in must not carry
    // one.
    const std::string header = "#version 330 core\n";
    GLuint vs = compile(name, GL_VERTEX_SHADER, header + vertex);
    GLuint fs = compile(name, GL_FRAGMENT_SHADER, header + fragment);
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; the driver frees them along with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        throw std::runtime_error(std::string(name) + " program: " + log);
    }
    return p;
}

// Gives -1 for a name that is not an active uniform, and glUniform calls ignore that location.
GLint uniform(GLuint program, const char* name) {
    return glGetUniformLocation(program, name);
}

}  // namespace hs::gl
