#pragma once
// Draws the widget tree over the 3D view: pictures (images from RuntimeSprites, tinted, with
// their fill), buttons in their hover, pressed and disabled looks, labels, input fields with
// their caret, on-screen joysticks, each at its effective opacity, in batches of textured
// triangles that end only where the picture changes.
#include <vector>

#include "platform/color.hpp"
#include "platform/desktop/canvas_fit.hpp"
#include "platform/desktop/font.hpp"
#include "platform/desktop/gl.hpp"
#include "platform/desktop/image_textures.hpp"
#include "platform/desktop/input_mapper.hpp"
#include "platform/ui/ui_tree.hpp"

namespace hs {

class Widget;
class Label;
class InputField;
class Joystick;
class Picture;
class Button;

class UiRenderer {
public:
    explicit UiRenderer(Font& font);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    void render(const UiLayers& layers, const CanvasFit& fit, const InputMapper& sticks,
                double realTime);
    int drawCalls() const { return drawCalls_; }
    long long triangles() const { return triangles_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float pu, pv;  // in the picture
    };
    // Draws what follows with `texture` as the picture; a change ends the batch.
    void usePicture(GLuint texture);
    void vertex(float x, float y, float u, float v, Color c);
    void flush();
    void solid(float x0, float y0, float x1, float y1, Color c);
    void triangle(UiVec2 a, UiVec2 b, UiVec2 c, Color col);
    void disc(UiVec2 centre, float radius, Color c);
    void picture(const Picture& p, Color c, const Rect& px);
    void text(std::string_view s, const Rect& box, float fontSize, int alignment, Color c,
              bool wrap);
    void inputField(const InputField& f, const Rect& px, float opacity, double realTime);
    void joystick(const Joystick& j, const Rect& px, float opacity, const InputMapper& sticks);

    Font& font_;
    ImageTextures textures_;
    GLuint picture_ = 0;
    CanvasFit fit_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    std::vector<Vertex> vertices_;
    int drawCalls_ = 0;
    long long triangles_ = 0;
};

// The tint a button's look puts on its colour.
Color buttonLook(const Button& b, Color c);

}  // namespace hs
