#pragma once
// Draws the widget tree over the 3D view: pictures (with their fill), buttons in their hover,
// pressed and disabled looks, labels, input fields with their caret, on-screen joysticks,
// each at its effective opacity, in one batch of textured triangles where it can.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/desktop/canvas_fit.hpp"
#include "platform/desktop/font.hpp"
#include "platform/desktop/gl.hpp"
#include "platform/desktop/input_mapper.hpp"

namespace hs {

class Widget;
class Label;
class InputField;
class Joystick;
class Picture;
class Button;
struct Image;

class UiRenderer {
public:
    explicit UiRenderer(Font& font);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    void render(const std::vector<Widget*>& drawOrder, const CanvasFit& fit,
                const InputMapper& sticks, double realTime);
    int drawCalls() const { return drawCalls_; }
    long long triangles() const { return triangles_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
    };
    // Draws the batch with the font's atlas bound; drawVertices() with what is bound.
    void flush();
    void drawVertices();
    void solid(float x0, float y0, float x1, float y1, Color c);
    void triangle(UiVec2 a, UiVec2 b, UiVec2 c, Color col);
    void disc(UiVec2 centre, float radius, Color c);
    void picture(const Picture& p, Color c, const Rect& px);
    // A picture that arrived at run time (a downloaded ad), scaled into its rect.
    void runtimePicture(const std::string& name, const Image& image, Color c, const Rect& px);
    GLuint spriteTexture(const std::string& name, const Image& image);
    void releaseStaleSprites();
    void text(std::string_view s, const Rect& box, float fontSize, int alignment, Color c,
              bool wrap);
    void inputField(const InputField& f, const Rect& px, float opacity, double realTime);
    void joystick(const Joystick& j, const Rect& px, float opacity, const InputMapper& sticks);

    Font& font_;
    CanvasFit fit_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    std::vector<Vertex> vertices_;
    struct SpriteTexture {
        std::shared_ptr<const Image> image;  // what was uploaded, to see it replaced
        GLuint texture = 0;
    };
    std::map<std::string, SpriteTexture, std::less<>> sprites_;
    int drawCalls_ = 0;
    long long triangles_ = 0;
};

// The tint a button's look puts on its colour.
Color buttonLook(const Button& b, Color c);

}  // namespace hs
