#include "platform/desktop/ui_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/desktop/picture_fill.hpp"
#include "platform/desktop/text_layout.hpp"
#include "platform/services/image.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {

// Pixels 0 to uViewport map to clip space -1 to 1: at a width of 1280, x = 320 gives 0.25 * 2 - 1
// = -0.5. The attribute locations must match those set up in the constructor.
const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aPictureUv;
uniform vec2 uViewport;
out vec2 vUv;
out vec2 vPictureUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vPictureUv = aPictureUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragment = R"(
in vec2 vUv;
in vec2 vPictureUv;
in vec4 vColor;
uniform sampler2D uAtlas;
uniform sampler2D uPicture;
out vec4 fragColor;
// Text and solid quads sample a white picture; pictures sample the atlas's white texel.
void main() {
    vec4 picture = texture(uPicture, vPictureUv);
    fragColor = vec4(vColor.rgb * picture.rgb, vColor.a * picture.a * texture(uAtlas, vUv).r);
}
)";

Color withAlpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}

Color scaled(Color c, float k) {
    return {std::min(c.r * k, 1.0f), std::min(c.g * k, 1.0f), std::min(c.b * k, 1.0f), c.a};
}

float luminance(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

}  // namespace

// Disabled wins over pressed, and pressed over hovered. Disabled, opaque red (1, 0, 0) has
// luminance 0.3 and becomes (0.44, 0.24, 0.24) at alpha 0.6; hovered, a channel of 0.5 moves 18%
// of the way to white, to 0.59.
Color buttonLook(const Button& b, Color c) {
    if (!b.interactable) {
        float grey = luminance(c);
        return {grey * 0.8f + c.r * 0.2f, grey * 0.8f + c.g * 0.2f, grey * 0.8f + c.b * 0.2f,
                c.a * 0.6f};
    }
    if (b.pressedLook) return scaled(c, 0.72f);
    if (b.hovered)
        return {c.r + (1 - c.r) * 0.18f, c.g + (1 - c.g) * 0.18f, c.b + (1 - c.b) * 0.18f, c.a};
    return c;
}

// Needs a current GL context. The vertex array object records the layout once, so flush() just
// binds it; offsets and component counts have to follow Vertex when a field there changes. The
// font is held by reference and must outlive the renderer.
UiRenderer::UiRenderer(Font& font) : font_(font) {
    program_ = gl::program("interface", kVertex, kFragment);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, pu)));
    glBindVertexArray(0);
}

UiRenderer::~UiRenderer() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

// The flush comes before picture_ changes because flush() binds picture_ for everything queued,
// and those vertices were built for the old texture.
void UiRenderer::usePicture(GLuint texture) {
    if (texture == picture_) return;
    flush();
    picture_ = texture;
}

// Draws everything queued in one call and empties the list; an empty list isn't counted as a draw
// call. The picture goes on unit 1 and the atlas on unit 0, matching the sampler uniforms set in
// render().
void UiRenderer::flush() {
    if (vertices_.empty()) return;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, picture_);
    glActiveTexture(GL_TEXTURE0);
    font_.bindTexture();
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    ++drawCalls_;
    triangles_ += static_cast<long long>(vertices_.size() / 3);
    vertices_.clear();
}

void UiRenderer::vertex(float x, float y, float u, float v, Color c) {
    vertices_.push_back({x, y, u, v, c.r, c.g, c.b, c.a, 0.5f, 0.5f});
}

// With the white picture and the atlas's white texel both factors in the shader are 1, which
// leaves the plain vertex colour.
void UiRenderer::triangle(UiVec2 a, UiVec2 b, UiVec2 c, Color col) {
    usePicture(textures_.white());
    for (UiVec2 p : {a, b, c}) vertex(p.x, p.y, font_.whiteU(), font_.whiteV(), col);
}

void UiRenderer::solid(float x0, float y0, float x1, float y1, Color c) {
    if (x1 <= x0 || y1 <= y0 || c.a <= 0) return;
    triangle({x0, y0}, {x1, y0}, {x1, y1}, c);
    triangle({x0, y0}, {x1, y1}, {x0, y1}, c);
}

// A fan of 32 wedges of 11.25 degrees, clockwise from the top; the last ends at 2 * kPi and closes
// the circle.
void UiRenderer::disc(UiVec2 centre, float radius, Color c) {
    const int segments = 32;
    for (int i = 0; i < segments; ++i) {
        float a0 = 2 * kPi * static_cast<float>(i) / segments;
        float a1 = 2 * kPi * static_cast<float>(i + 1) / segments;
        triangle(centre, {centre.x + radius * std::sin(a0), centre.y + radius * std::cos(a0)},
                 {centre.x + radius * std::sin(a1), centre.y + radius * std::cos(a1)}, c);
    }
}

void UiRenderer::picture(const Picture& p, Color c, const Rect& rect) {
    std::shared_ptr<const Image> image = p.sprite.empty() ? nullptr : RuntimeSprites::get(p.sprite);
    if (!image) {
        for (const Triangle& t :
             fillTriangles(rect, p.fillDirection, p.fillReversed, p.fillAmount()))
            triangle(t[0], t[1], t[2], c);
        return;
    }
    Rect r = rect;
    if (p.preserveAspect && image->width > 0 && image->height > 0) {
        const float aspect = static_cast<float>(image->width) / static_cast<float>(image->height);
        // Fits the image inside the rectangle: a 2:1 image in a 100 by 100 box gets w = min(100,
        // 200) = 100 and h = 50, then is centred.
        const float w = std::min(r.width(), r.height() * aspect), h = w / aspect;
        const float cx = (r.xMin + r.xMax) / 2, cy = (r.yMin + r.yMax) / 2;
        r = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    }
    // Also keeps the texture coordinates below from dividing by zero.
    if (r.width() <= 0 || r.height() <= 0) return;
    // Must precede the push_back calls, as switching texture flushes what is queued.
    usePicture(textures_.texture(image));
    // The image's top row is at the rect's top (canvas y points up).
    for (const Triangle& t : fillTriangles(r, p.fillDirection, p.fillReversed, p.fillAmount()))
        for (UiVec2 q : t)
            vertices_.push_back({q.x, q.y, font_.whiteU(), font_.whiteV(), c.r, c.g, c.b, c.a,
                                 (q.x - r.xMin) / r.width(), (r.yMax - q.y) / r.height()});
}

// Lays the text out in pixels, then adds a quad of two triangles for each visible glyph. The
// glyphs come at the whole pixel size layout.pixelSize, and k stretches their corners and advances
// to the size wanted.
void UiRenderer::text(std::string_view s, const Rect& box, float fontSize, int alignment, Color c,
                      bool wrap) {
    if (s.empty() || c.a <= 0) return;
    usePicture(textures_.white());
    const TextLayout layout = layoutText(font_, s, box, fontSize * fit_.scale, alignment, wrap);
    const float k = layout.scale;
    for (const TextLayout::Line& line : layout.lines) {
        float x = line.x;
        for (std::size_t i = 0; i < line.text.size();) {
            char32_t cp = Font::nextCodepoint(line.text, i);
            Font::Quad q{};
            bool visible = false;
            float adv = font_.glyph(layout.pixelSize, cp, q, visible);
            if (visible) {
                float x0 = x + q.x0 * k, x1 = x + q.x1 * k;
                float y0 = line.baseline + q.y0 * k, y1 = line.baseline + q.y1 * k;
                vertex(x0, y0, q.u0, q.v0, c);
                vertex(x1, y0, q.u1, q.v0, c);
                vertex(x1, y1, q.u1, q.v1, c);
                vertex(x0, y0, q.u0, q.v0, c);
                vertex(x1, y1, q.u1, q.v1, c);
                vertex(x0, y1, q.u0, q.v1, c);
            }
            x += adv * k;
        }
    }
}

// Draws background, focus frame, then the text and caret clipped to the padded box. `opacity`
// comes without the field's own alpha, which is multiplied in for the background alone.
void UiRenderer::inputField(const InputField& f, const Rect& r, float opacity, double realTime) {
    Color back = f.color;
    solid(r.xMin, r.yMin, r.xMax, r.yMax, withAlpha(back, back.a * opacity));
    if (f.focused) {  // a frame shows where typing goes
        Color edge{0.25f, 0.55f, 1, opacity};
        float t = std::max(2.0f, 2 * fit_.scale);
        solid(r.xMin, r.yMin, r.xMax, r.yMin + t, edge);
        solid(r.xMin, r.yMax - t, r.xMax, r.yMax, edge);
        solid(r.xMin, r.yMin, r.xMin + t, r.yMax, edge);
        solid(r.xMax - t, r.yMin, r.xMax, r.yMax, edge);
    }
    const bool light = luminance(back) > 0.5f || back.a < 0.3f;
    Color ink = light ? Color{0.08f, 0.08f, 0.1f, opacity} : Color{0.97f, 0.97f, 0.97f, opacity};
    const float pad = 10 * fit_.scale;
    const float fontSize = std::clamp(r.height() / fit_.scale * 0.55f, 12.0f, 40.0f);
    const int px = Font::pixelSize(fontSize * fit_.scale);
    const float k = fontSize * fit_.scale / static_cast<float>(px);
    Rect inner{r.xMin + pad, r.yMin, r.xMax - pad, r.yMax};

    // Scroll so that the caret stays inside the box.
    const std::string shown = f.shownText();
    // The caret must index the shown string. In a masked field that differs from the real text, so
    // the number of characters before the caret is used.
    const std::size_t caret =
        f.masked ? InputField::charactersBefore(f.text(), f.caret()) : f.caret();
    float caretX = font_.width(px, std::string_view(shown).substr(0, caret)) * k;
    // With the caret at 250 in a box 200 wide, the text shifts left by 50 and the caret sits at
    // the right edge.
    float scroll = std::max(0.0f, caretX - inner.width());
    // The scissor test applies when triangles are drawn, not when they are queued. Earlier ones
    // are therefore sent first to escape the clipping, and the clipped ones are flushed before the
    // test goes off.
    flush();
    glEnable(GL_SCISSOR_TEST);
    // glScissor rejects negative sizes, hence the floor at 0 for a field narrower than its
    // padding; the 2 extra pixels leave room for a caret at the right edge.
    glScissor(static_cast<GLint>(inner.xMin), static_cast<GLint>(r.yMin),
              static_cast<GLsizei>(std::max(0.0f, inner.width() + 2)),
              static_cast<GLsizei>(std::max(0.0f, r.height())));
    Rect shifted{inner.xMin - scroll, inner.yMin, inner.xMax + 1e5f, inner.yMax};
    if (f.text().empty())
        text(f.placeholder, shifted, fontSize, static_cast<int>(TextAlignment::Left),
             withAlpha(ink, opacity * 0.45f), false);
    else
        text(shown, shifted, fontSize, static_cast<int>(TextAlignment::Left), ink, false);
    // Shown for the first 0.55 of each second of real time: at 2.3 it is drawn, at 2.7 it isn't.
    if (f.focused && std::fmod(realTime, 1.0) < 0.55) {
        float x = shifted.xMin + caretX;
        float h = fontSize * fit_.scale * 0.6f;
        float cy = (r.yMin + r.yMax) / 2;
        solid(x, cy - h, x + std::max(1.5f, 1.5f * fit_.scale), cy + h, ink);
    }
    flush();
    glDisable(GL_SCISSOR_TEST);
}

void UiRenderer::joystick(const Joystick& j, const Rect& r, float opacity,
                          const InputMapper& sticks) {
    InputMapper::StickView view = sticks.view(j.joystickName);
    // Untouched, the knob shows what the game reads (keys, a pad, a script or the bot).
    if (!view.held) view.deflection = {j.axis("Horizontal"), j.axis("Vertical")};
    float radius = std::min(r.width(), r.height()) / 2;
    UiVec2 centre{(r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2};
    if (view.held) {
        centre = fit_.toPixels(view.centre);
        radius = view.radius * fit_.scale;
    } else if (!j.fixedInPlace) {
        // A following stick waits in the lower part of its area, thumb-sized.
        radius = std::min(radius, 90 * fit_.scale);
        // In a 400 by 300 area at scale 1 the radius is 90 and the centre lies 120 from the left
        // and 126 from the bottom.
        centre = {r.xMin + r.width() * 0.3f, r.yMin + radius * 1.4f};
    }
    Color c = j.color;
    disc(centre, radius, Color{c.r, c.g, c.b, 0.28f * opacity});
    disc(centre, radius * 0.62f, Color{c.r, c.g, c.b, 0.12f * opacity});
    // A deflection of length 1 puts the knob's centre on the rim of the base.
    UiVec2 knob{centre.x + view.deflection.x * radius, centre.y + view.deflection.y * radius};
    disc(knob, radius * 0.42f, Color{c.r, c.g, c.b, (view.held ? 0.9f : 0.7f) * opacity});
}

void UiRenderer::render(const UiLayers& layers, const CanvasFit& fit, const InputMapper& sticks,
                        double realTime) {
    fit_ = fit;
    drawCalls_ = 0;
    triangles_ = 0;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, fit.windowWidth, fit.windowHeight);
    glUseProgram(program_);
    glUniform2f(gl::uniform(program_, "uViewport"), static_cast<float>(fit.windowWidth),
                static_cast<float>(fit.windowHeight));
    glUniform1i(gl::uniform(program_, "uAtlas"), 0);
    glUniform1i(gl::uniform(program_, "uPicture"), 1);
    glActiveTexture(GL_TEXTURE0);
    picture_ = textures_.white();

    const std::vector<Widget*>& order = layers.widgets;
    auto dim = layers.dims.begin();
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (; dim != layers.dims.end() && dim->before == i; ++dim)
            solid(0, 0, static_cast<float>(fit.windowWidth), static_cast<float>(fit.windowHeight),
                  {0, 0, 0, dim->alpha});
        Widget* w = order[i];
        Rect cr = w->rect();
        UiVec2 lo = fit.toPixels({cr.xMin, cr.yMin}), hi = fit.toPixels({cr.xMax, cr.yMax});
        Rect r{lo.x, lo.y, hi.x, hi.y};
        float opacity = w->effectiveOpacity();
        if (opacity <= 0) continue;
        if (auto* label = componentAs<Label>(w)) {
            Color c = withAlpha(label->color, opacity);
            text(label->text, r, label->fontSize, static_cast<int>(label->alignment), c, true);
        } else if (auto* pic = componentAs<Picture>(w)) {
            Color c = withAlpha(pic->color, opacity);
            if (Button* b = pic->gameObject().getComponent<Button>()) c = buttonLook(*b, c);
            picture(*pic, c, r);
        } else if (auto* field = componentAs<InputField>(w)) {
            inputField(*field, r, opacity / std::max(field->color.a, 1e-3f), realTime);
        } else if (auto* stick = componentAs<Joystick>(w)) {
            joystick(*stick, r, opacity, sticks);
        } else if (auto* button = componentAs<Button>(w)) {
            if (componentAs<TapArea>(w)) continue;
            // A button with a picture on its object is drawn by the picture, tinted.
            if (button->gameObject().getComponent<Picture>()) continue;
            Color c = buttonLook(*button, withAlpha(button->color, opacity));
            solid(r.xMin, r.yMin, r.xMax, r.yMax, c);
            // A darker lower edge gives the flat button some depth.
            float edge = std::max(2.0f, 4 * fit.scale);
            solid(r.xMin, r.yMin, r.xMax, std::min(r.yMin + edge, r.yMax),
                  withAlpha(scaled(c, 0.7f), c.a));
        }
    }
    flush();
    glDisable(GL_BLEND);
    textures_.collect();
}

}  // namespace hs
