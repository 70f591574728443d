#include "platform/desktop/image_textures.hpp"

#include <algorithm>
#include <vector>

namespace hs {

namespace {

// Each level the average of 2 x 2 texels of the one above, made here: a software rasteriser
// generates mipmaps by compiling and running a drawing program, which was most of the first
// menu frame.
void uploadMipmaps(int w, int h, const unsigned char* rgba) {
    std::vector<unsigned char> above(rgba, rgba + static_cast<std::size_t>(w) * h * 4), level;
    for (int l = 1; w > 1 || h > 1; ++l) {
        const int lw = std::max(1, w / 2), lh = std::max(1, h / 2);
        level.resize(static_cast<std::size_t>(lw) * lh * 4);
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x) {
                const int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
                const int y0 = 2 * y, y1 = std::min(2 * y + 1, h - 1);
                auto at = [&](int tx, int ty, int c) {
                    return above[(static_cast<std::size_t>(ty) * w + tx) * 4 + c];
                };
                for (int c = 0; c < 4; ++c)
                    level[(static_cast<std::size_t>(y) * lw + x) * 4 + c] =
                        static_cast<unsigned char>(
                            (at(x0, y0, c) + at(x1, y0, c) + at(x0, y1, c) + at(x1, y1, c) + 2) /
                            4);
            }
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     level.data());
        above.swap(level);
        w = lw, h = lh;
    }
}

GLuint upload(int w, int h, const unsigned char* rgba, bool mipmaps) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Pictures are drawn smaller than they are made (icons, portraits): mipmaps keep them smooth.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    if (mipmaps) uploadMipmaps(w, h, rgba);
    return t;
}
}  // namespace

ImageTextures::ImageTextures() {
    const unsigned char white[4] = {255, 255, 255, 255};
    white_ = upload(1, 1, white, false);
}

ImageTextures::~ImageTextures() {
    for (auto& [key, e] : entries_) glDeleteTextures(1, &e.texture);
    glDeleteTextures(1, &white_);
}

GLuint ImageTextures::texture(const std::shared_ptr<const Image>& image) {
    // Pictures that are null, empty or short of pixel data show as white instead of making OpenGL
    // read past the buffer. A 64 x 64 picture needs 64 * 64 * 4 = 16384 bytes.
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->rgba.size() < static_cast<std::size_t>(image->width) * image->height * 4)
        return white_;
    auto it = entries_.find(image.get());
    // The same address may come back for a new picture once the old one is gone.
    if (it != entries_.end() && it->second.image.lock() == image) return it->second.texture;
    // Reached only when the entry belongs to a dead picture; its texture goes before the slot is
    // overwritten below.
    if (it != entries_.end()) glDeleteTextures(1, &it->second.texture);
    GLuint t = upload(image->width, image->height, image->rgba.data(), true);
    entries_[image.get()] = {image, t};
    return t;
}

void ImageTextures::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.image.expired()) {
            glDeleteTextures(1, &it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace hs
