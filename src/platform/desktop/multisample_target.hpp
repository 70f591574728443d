#pragma once
// Multisampled anti-aliasing of the 3D view: the scene is drawn into a multisampled
// framebuffer of the window's size, then resolved into the window, where the interface is
// drawn crisp on top.
#include "platform/desktop/gl.hpp"

namespace hs {

class MultisampleTarget {
public:
    explicit MultisampleTarget(int samples);
    ~MultisampleTarget();
    MultisampleTarget(const MultisampleTarget&) = delete;
    MultisampleTarget& operator=(const MultisampleTarget&) = delete;

    // Binds the target for drawing, (re)made at this size; false if the driver refuses it,
    // in which case the window's own framebuffer stays bound.
    bool begin(int width, int height);
    // Resolves what was drawn into the window's framebuffer and binds that again.
    void resolve();

private:
    void release();

    int samples_;
    int width_ = 0, height_ = 0;
    bool usable_ = false;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
};

}  // namespace hs
