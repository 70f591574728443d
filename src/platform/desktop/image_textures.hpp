#pragma once
// OpenGL textures of the pictures the interface shows, made on first use and kept while the
// picture lives; a picture that has been dropped (a replaced ad) frees its texture.
#include <map>
#include <memory>

#include "platform/desktop/gl.hpp"
#include "platform/services/image.hpp"

namespace hs {

class ImageTextures {
public:
    ImageTextures();
    ~ImageTextures();
    ImageTextures(const ImageTextures&) = delete;
    ImageTextures& operator=(const ImageTextures&) = delete;

    GLuint texture(const std::shared_ptr<const Image>& image);
    // A 1x1 white texture: what text and solid quads sample in place of a picture.
    GLuint white() const { return white_; }
    // Frees the textures of pictures nobody holds any more.
    void collect();

private:
    struct Entry {
        std::weak_ptr<const Image> image;
        GLuint texture = 0;
    };
    std::map<const Image*, Entry> entries_;
    GLuint white_ = 0;
};

}  // namespace hs
