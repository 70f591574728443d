/*
 * Owns a multisampled framebuffer with colour and depth, and copies its colour to the window.
 * begin() binds it for drawing and rebuilds it when the size changes; resolve() belongs after a
 * begin() that returned true. The GL context must be current for each call, the destructor
 * included.
 */
#include "platform/desktop/multisample_target.hpp"

#include <algorithm>

#include "platform/log.hpp"

namespace hs {

MultisampleTarget::MultisampleTarget(int samples) : samples_(samples) {}

MultisampleTarget::~MultisampleTarget() {
    release();
}

void MultisampleTarget::release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    // Zeroed names make a second release() harmless, as nothing is left to delete.
    fbo_ = color_ = depth_ = 0;
    usable_ = false;
}

bool MultisampleTarget::begin(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // The new size is stored before success is known, so a refused size is neither tried nor
    // logged again every frame. A different size gets a fresh attempt.
    if (width != width_ || height != height_) {
        release();
        width_ = width, height_ = height;
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        const GLsizei samples = std::min<GLint>(samples_, most);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width,
                                         height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        // A single sample would smooth nothing, so it counts as unavailable even when the
        // framebuffer is complete.
        usable_ =
            samples > 1 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!usable_) log::error("Anti-aliasing is not available on this driver; drawing without");
    }
    if (usable_) glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return usable_;
}

void MultisampleTarget::resolve() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination rectangles are the same size, as a blit from a multisampled
    // framebuffer requires.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace hs
