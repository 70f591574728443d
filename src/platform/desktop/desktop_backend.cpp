#include "platform/desktop/desktop_backend.hpp"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/desktop/canvas_fit.hpp"
#include "platform/desktop/font.hpp"
#include "platform/desktop/gl.hpp"
#include "platform/desktop/sdl_audio.hpp"
#include "platform/desktop/ui_renderer.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/drag_area.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/ui_tree.hpp"

namespace hs {

namespace {

// Finger ids are masked to zero or above in handle, so -1 cannot clash with one.
constexpr int kMousePointer = -1;

bool hasDisplay() {
    // A variable that is set but empty counts as missing. SDL_VIDEODRIVER is accepted too, since a
    // driver named there may need no display server.
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(var); v && *v) return true;
    return false;
}

const char* kNoDisplay =
    "no display to open a window on (DISPLAY is not set). Run with --headless to play without "
    "a window, or under xvfb-run -a -s \"-screen 0 1280x720x24\" to draw (and take "
    "--screenshot pictures) without a screen";

std::string glString(GLenum name) {
    // glGetString can return null, for instance without a current context, and a std::string must
    // not be built from null.
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Clears both pointers, so a second call does nothing: when open fails after closing the window,
// the destructor calls this again. The context goes before the window it was made for.
void closeWindow(SDL_Window*& window, void*& context) {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
}

}  // namespace

std::unique_ptr<DesktopBackend> DesktopBackend::open(const DesktopSettings& settings,
                                                     std::string& error) {
    std::unique_ptr<DesktopBackend> b(new DesktopBackend);
    b->settings_ = settings;
    if (!hasDisplay()) {
        error = kNoDisplay;
        return nullptr;
    }
    auto bindings = KeyBindings::make(settings.keys, error);
    if (!bindings) return nullptr;
    b->bindings_ = *bindings;
    std::string fontFile = Font::locate(settings.fontFile, error);
    if (fontFile.empty()) return nullptr;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the game handles SIGINT itself
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (SDL: ") + SDL_GetError() +
                "). Run with --headless to play without a window";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        log::info(std::string("No gamepads: ") + SDL_GetError());

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    b->window_ = SDL_CreateWindow("Hide & Seek", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.width, settings.height, flags);
    if (!b->window_) {
        error = std::string("cannot open an OpenGL window: ") + SDL_GetError();
        return nullptr;
    }
    b->windowed_ = {settings.width, settings.height, false};
    b->context_ = SDL_GL_CreateContext(b->window_);
    if (!b->context_) {
        error = std::string("cannot make an OpenGL 3.3 core context; the driver says: ") +
                SDL_GetError();
        closeWindow(b->window_, b->context_);
        return nullptr;
    }
    int major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
        error = "cannot make an OpenGL 3.3 core context; the driver offers only \"" +
                glString(GL_VERSION) + "\" (" + glString(GL_RENDERER) + ")";
        closeWindow(b->window_, b->context_);
        return nullptr;
    }
    const bool fixedClock = !settings.screenshotFile.empty();
    if (settings.vsync && !fixedClock)
        b->vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    else
        SDL_GL_SetSwapInterval(0);
    log::info("Window: OpenGL " + glString(GL_VERSION) + " on " + glString(GL_RENDERER));

    b->font_ = Font::load(fontFile, error);
    if (!b->font_) return nullptr;
    const std::string renderer = glString(GL_RENDERER);
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos ||
                          renderer.find("SWR") != std::string::npos;
    const int shadowMap = settings.shadowMapSize > 0 ? settings.shadowMapSize
                          : software                 ? 1024
                                                     : 2048;
    b->scene_ = std::make_unique<SceneRenderer>(settings.shadows, shadowMap, !software);
    if (settings.msaa == "on" || (settings.msaa == "auto" && !software))
        b->msaa_ = std::make_unique<MultisampleTarget>(4);
    b->ui_ = std::make_unique<UiRenderer>(*b->font_);
    if (settings.audio) b->audio_ = SdlAudio::open();
    SDL_StopTextInput();  // SDL starts with text input on; it is switched on per field
    return b;
}

DesktopBackend::~DesktopBackend() {
    // Comes first, so that the engine lets go of this system and Audio falls back to the null
    // backend before audio_ is destroyed.
    detach();
    // The drawing objects go while the OpenGL context still exists, and ui_ goes before the font
    // it was built with.
    ui_.reset();
    msaa_.reset();
    scene_.reset();
    font_.reset();
    audio_.reset();
    for (void*& pad : pads_)
        if (pad) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad)), pad = nullptr;
    closeWindow(window_, context_);
    // Last, since it shuts down the subsystems that the pads and the window belong to.
    SDL_Quit();
}

std::string DesktopBackend::rendererName() const {
    return glString(GL_RENDERER) + " (OpenGL " + glString(GL_VERSION) + ")";
}

// Just the engine's address is kept, so detach, or the destructor that calls it, must run while
// the engine is still alive.
void DesktopBackend::attach(Engine& engine) {
    engine_ = &engine;
    // Centred until a person moves one: a script's or bot's first joystick step stands.
    for (const char* name : {kMovementStick, kCameraStick}) written_[name] = {};
    engine.addSystem(*this);
    if (audio_) Audio::setBackend(audio_.get());
}

void DesktopBackend::detach() {
    if (!engine_) return;
    engine_->removeSystem(*this);
    // A backend that other code has installed in the meantime is left in place.
    if (audio_ && &Audio::backend() == audio_.get()) Audio::setBackend(nullptr);
    engine_ = nullptr;
}

UiVec2 DesktopBackend::windowToCanvas(float x, float y) const {
    int w = 0, h = 0;
    // SDL reports the mouse in window units, so the fit is computed from the window size here, not
    // from the drawable size as in draw.
    SDL_GetWindowSize(window_, &w, &h);
    return CanvasFit::fit(w, h).toCanvas(x, y);
}

void DesktopBackend::action(Action a, bool held) {
    // Acts on changes alone. Callers can therefore release an action without knowing whether it
    // was held, as losing the keyboard and letting go of a mouse button both do.
    if (mapper_.held(a) == held) return;
    mapper_.setAction(a, held);
    switch (a) {
        case Action::Back:
            Input::setKey("Escape", held);
            break;
        case Action::Fire1:
            Input::setButton("Fire1", held);
            break;
        case Action::Fire2:
            Input::setButton("Fire2", held);
            break;
        case Action::Fullscreen:
            // Toggles on the press; acting on the release as well would switch straight back.
            if (held) {
                bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
            break;
        default:
            break;
    }
}

void DesktopBackend::key(int scancode, bool down, bool repeat) {
    // Presses are swallowed while typing, but releases go on to the bindings. A movement key that
    // was down when the field took focus is thus still let go.
    if (InputField* field = focused_.get(); field && field->focused && down) {
        // While typing, keys edit the field instead of moving anyone.
        switch (scancode) {
            case SDL_SCANCODE_BACKSPACE:
                field->backspace();
                return;
            case SDL_SCANCODE_LEFT:
                if (field->caret() > 0) {
                    // The caret counts bytes, and UTF-8 continuation bytes have the form 10xxxxxx,
                    // so the step back runs on to the start of the character. In "aé" with the
                    // caret at 3, byte 2 is a continuation byte and the caret lands on 1.
                    std::size_t c = field->caret() - 1;
                    while (c > 0 && (static_cast<unsigned char>(field->text()[c]) & 0xC0) == 0x80)
                        --c;
                    field->setCaret(c);
                }
                return;
            case SDL_SCANCODE_RIGHT:
                field->setCaret(field->caret() + 1);
                return;
            case SDL_SCANCODE_HOME:
                field->setCaret(0);
                return;
            case SDL_SCANCODE_END:
                field->setCaret(field->text().size());
                return;
            case SDL_SCANCODE_RETURN:
            case SDL_SCANCODE_KP_ENTER:
            case SDL_SCANCODE_ESCAPE:
                if (!repeat) focusField(nullptr);
                return;
            default:
                return;
        }
    }
    // Auto-repeat is no new press. This also keeps a key that has just ended editing from reaching
    // its binding while it is still held down.
    if (repeat) return;
    for (Action a : bindings_.actionsFor({InputCode::Device::Key, scancode})) action(a, down);
}

void DesktopBackend::focusField(InputField* field) {
    InputField* old = focused_.get();
    if (old == field) return;
    // Switched before endEdit runs, so anything that endEdit sets off already finds the new focus
    // in place.
    focused_ = field;
    // A field that has dropped its own focus is not ended a second time.
    if (old && old->focused) old->endEdit();
    if (field) {
        field->focused = true;
        field->setCaret(field->text().size());
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

// Gives the press to one target, tried in the order stick, button, drag area, free space. A widget
// that is none of these still blocks the press, because hit.top is set and the last branch is not
// taken.
void DesktopBackend::pointerDown(int pointer, UiVec2 at, bool fromMouse, int mouseButton) {
    UiHit hit = hitTest(layeredWidgets(*engine_), at);
    pointerOnUi_[pointer] = hit.top != nullptr;
    if (fromMouse && mouseButton != SDL_BUTTON_LEFT) {
        // Other mouse buttons only fire, and not through a widget.
        if (!hit.top)
            for (Action a : bindings_.actionsFor({InputCode::Device::Mouse, mouseButton}))
                action(a, true);
        return;
    }
    // A press away from the focused field moves the focus to the field that was hit, or to none.
    if (hit.field != focused_.get()) focusField(hit.field);
    if (hit.stick) {
        mapper_.pointerDownOnStick(pointer, at, hit.stick->joystickName, hit.stick->rect(),
                                   hit.stick->fixedInPlace);
    } else if (hit.button) {
        // A button that is not interactable swallows the press without showing it or remembering
        // it.
        if (hit.button->interactable) {
            hit.button->pressedLook = true;
            pressed_[pointer] = hit.button;
        }
    } else if (hit.drag) {
        dragging_[pointer] = hit.drag;
    } else if (!hit.top) {
        mapper_.pointerDownFree(pointer, at);
        // A mouse press on free space also triggers its bound actions; a finger there reaches the
        // mapper alone.
        if (fromMouse)
            for (Action a : bindings_.actionsFor({InputCode::Device::Mouse, mouseButton}))
                action(a, true);
    }
}

void DesktopBackend::pointerUp(int pointer, UiVec2 at, int mouseButton) {
    // Released wherever the pointer is now, even over a widget, as the press may have begun
    // elsewhere. A finger passes 0, which is no mouse button because SDL numbers those from 1.
    if (mouseButton != 0)
        for (Action a : bindings_.actionsFor({InputCode::Device::Mouse, mouseButton}))
            action(a, false);
    // The other mouse buttons never start a stick, a drag or a button press, so letting go of one
    // must not end what the left button holds.
    if (mouseButton != 0 && mouseButton != SDL_BUTTON_LEFT) return;
    mapper_.pointerUp(pointer);
    pointerOnUi_.erase(pointer);
    dragging_.erase(pointer);
    auto it = pressed_.find(pointer);
    if (it == pressed_.end()) return;
    // The entry is erased before press runs, so the pointer is already free by then. The reference
    // is tested because the button may have gone since the press began.
    Ref<Button> button = it->second;
    pressed_.erase(it);
    if (!button) return;
    button->pressedLook = false;
    // A press counts when it is let go over the button it began on.
    UiHit hit = hitTest(layeredWidgets(*engine_), at);
    if (hit.button == button.get() && button->press() && audio_)
        audio_->playEffect(button->sound, 0.6f);
}

// Takes two measures of one movement: at is the canvas position the mapper needs, while pixels is
// the step in window units, y up, that a drag area gets.
void DesktopBackend::pointerMove(int pointer, UiVec2 at, UiVec2 pixels) {
    mapper_.pointerMove(pointer, at);
    if (auto it = dragging_.find(pointer); it != dragging_.end() && it->second)
        it->second->drag(pixels.x, pixels.y);
}

// Runs at every poll and not just on mouse motion, so a button that appears or vanishes under a
// resting mouse is noticed. While the mouse holds a button pressed, nothing is hovered.
void DesktopBackend::updateHover() {
    Button* now = nullptr;
    if (mouseInside_ && pressed_.count(kMousePointer) == 0) {
        UiHit hit = hitTest(layeredWidgets(*engine_), mouse_);
        if (hit.button && hit.button->interactable) now = hit.button;
    }
    if (Button* old = hovered_.get(); old && old != now) old->hovered = false;
    hovered_ = now;
    if (now) now->hovered = true;
}

// Losing or gaining the keyboard yields nullopt, so a window that stays visible beside another one
// does not change the application's focus; hiding or minimizing it does.
std::optional<bool> applicationFocusAfter(std::uint8_t windowEvent) {
    switch (windowEvent) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            return false;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            return true;
        default:
            return std::nullopt;
    }
}

void DesktopBackend::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            engine_->quit();
            break;
        case SDL_WINDOWEVENT:
            if (auto focus = applicationFocusAfter(e.window.event)) engine_->setFocus(*focus);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys let go while another window has the keyboard never arrive.
                for (int i = 0; i < kActionCount; ++i) action(static_cast<Action>(i), false);
                mapper_.releaseAll();
            }
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP))
                windowed_ = {e.window.data1, e.window.data2, false};
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouseInside_ = false;
            if (e.window.event == SDL_WINDOWEVENT_ENTER) mouseInside_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        case SDL_TEXTINPUT:
            if (InputField* f = focused_.get(); f && f->focused) f->type(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // fingers come as finger events
            mouse_ = windowToCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            mouseInside_ = true;
            pointerMove(kMousePointer, mouse_,
                        {static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            UiVec2 at =
                windowToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            mouse_ = at;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                pointerDown(kMousePointer, at, true, e.button.button);
            else
                pointerUp(kMousePointer, at, e.button.button);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            UiVec2 at = windowToCanvas(e.tfinger.x * static_cast<float>(w),
                                       e.tfinger.y * static_cast<float>(h));
            int id = static_cast<int>(e.tfinger.fingerId & 0x3fffffff);
            if (e.type == SDL_FINGERDOWN) pointerDown(id, at, false, 0);
            if (e.type == SDL_FINGERMOTION)
                pointerMove(
                    id, at,
                    {e.tfinger.dx * static_cast<float>(w), -e.tfinger.dy * static_cast<float>(h)});
            if (e.type == SDL_FINGERUP) pointerUp(id, at, 0);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            for (void*& pad : pads_)
                if (!pad) {
                    pad = SDL_GameControllerOpen(e.cdevice.which);
                    break;
                }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (void*& pad : pads_) {
                auto* c = static_cast<SDL_GameController*>(pad);
                if (c &&
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cdevice.which) {
                    SDL_GameControllerClose(c);
                    pad = nullptr;
                }
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    action(Action::Fire1, down);
                    break;
                case SDL_CONTROLLER_BUTTON_X:
                    action(Action::Fire2, down);
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                case SDL_CONTROLLER_BUTTON_BACK:
                    action(Action::Back, down);
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

// Sums the sticks of all connected pads, so that any of them can steer. The sum is not limited
// here: two pads pushed fully right give 2.
void DesktopBackend::applySticks(float dt) {
    UiVec2 left{}, right{};
    for (void* pad : pads_) {
        auto* c = static_cast<SDL_GameController*>(pad);
        if (!c) continue;
        auto axis = [c](SDL_GameControllerAxis a) {
            // SDL's axes run from -32768 to 32767, so the far negative end comes out a hair beyond
            // -1.
            return static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
        };
        // Pads report y down; the joysticks' vertical axis is up.
        left = left + UiVec2{axis(SDL_CONTROLLER_AXIS_LEFTX), -axis(SDL_CONTROLLER_AXIS_LEFTY)};
        right = right + UiVec2{axis(SDL_CONTROLLER_AXIS_RIGHTX), -axis(SDL_CONTROLLER_AXIS_RIGHTY)};
    }
    mapper_.setPad(left, right);
    mapper_.endFrame(dt);
    // Only changes are written, so a script's or bot's joystick stays until a person moves.
    for (const char* name : {kMovementStick, kCameraStick}) {
        UiVec2 v = mapper_.stick(name);
        auto it = written_.find(name);
        if (it != written_.end() && it->second == v) continue;
        written_[name] = v;
        Input::setJoystick(name, v.x, v.y);
    }
}

DesktopBackend::Placement DesktopBackend::placement() const {
    Placement p = windowed_;
    p.fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!p.fullscreen) SDL_GetWindowSize(window_, &p.width, &p.height);
    return p;
}

void DesktopBackend::pollEvents() {
    if (!engine_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (InputField* f = focused_.get(); !f || !f->focused) {
        if (f || SDL_IsTextInputActive()) focusField(nullptr);
    }
    updateHover();

    double now = static_cast<double>(SDL_GetPerformanceCounter()) /
                 static_cast<double>(SDL_GetPerformanceFrequency());
    // The first poll has no earlier one to measure from and assumes a sixtieth of a second.
    float dt = lastPoll_ < 0 ? 1.0f / 60 : static_cast<float>(now - lastPoll_);
    // Without vsync a real-time window would spin as fast as it can; hold it near 120 fps.
    if (!vsync_ && settings_.capWithoutVsync && settings_.screenshotFile.empty() &&
        lastPoll_ >= 0 && dt < 1.0f / 120) {
        // The wait is cut to whole milliseconds: 3 ms after the last poll, 8.33 - 3 leaves 5.33
        // and 5 are waited. The clock is then read again so that dt includes the wait.
        SDL_Delay(static_cast<Uint32>((1.0f / 120 - dt) * 1000));
        now = static_cast<double>(SDL_GetPerformanceCounter()) /
              static_cast<double>(SDL_GetPerformanceFrequency());
        dt = static_cast<float>(now - lastPoll_);
    }
    lastPoll_ = now;
    // Replaces the measured time, so the sticks advance equally in every screenshot run; a
    // fixedFps of 0 or less counts as 1.
    if (!settings_.screenshotFile.empty())
        dt = 1.0f / static_cast<float>(std::max(1, settings_.fixedFps));
    applySticks(dt);
}

void DesktopBackend::draw() {
    if (!engine_) return;
    const Uint64 started = SDL_GetPerformanceCounter();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    const bool multisampled = msaa_ && msaa_->begin(w, h);
    scene_->render(*engine_, w, h, engine_->time().deltaTime);
    if (multisampled) msaa_->resolve();
    if (audio_) {
        for (const SceneRenderer::SoundCue& cue : scene_->soundCues()) {
            // Quiet sounds (footsteps) carry little; the others carry further.
            const float range = cue.quiet ? 25.0f : 45.0f;
            float d = distance(cue.at, scene_->eye());
            if (d < range)
                audio_->playEffect(cue.clip, (cue.quiet ? 0.45f : 0.8f) * (1 - d / range));
        }
        audio_->update();
    }
    const CanvasFit fit = CanvasFit::fit(w, h);
    setCanvasSize(fit.canvas);
    ui_->render(layeredWidgets(*engine_), fit, mapper_, engine_->time().unscaledTime);
    frameStats_ = scene_->stats();
    frameStats_.drawCalls += ui_->drawCalls();
    frameStats_.triangles += ui_->triangles();

    if (!settings_.screenshotFile.empty() && !screenshotDone_ &&
        engine_->time().unscaledTime + 1e-9 >= settings_.screenshotAfter)
        takeScreenshot(w, h);
    SDL_GL_SwapWindow(window_);
    drawSeconds_ = static_cast<double>(SDL_GetPerformanceCounter() - started) /
                   static_cast<double>(SDL_GetPerformanceFrequency());
}

// Uses the window alone and no engine, so it also works before attach.
void DesktopBackend::presentEmptyFrame() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window_);
}

void DesktopBackend::takeScreenshot(int w, int h) {
    // Set before the attempt, so a failed write is not tried again on every frame; the reason is
    // kept in screenshotError_.
    screenshotDone_ = true;
    // Widened before multiplying, so a large picture does not overflow int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL's rows start at the bottom; a PNG's at the top. The picture is opaque.
    std::vector<unsigned char> flipped(pixels.size());
    // Four bytes per pixel. In a picture 720 high, row 0 is copied to row 719.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(h - 1 - y) * row],
                    &pixels[static_cast<std::size_t>(y) * row], row);
    // Alpha is every fourth byte, starting at index 3. Blending can leave it below 255, which a
    // viewer would show as see-through.
    for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    if (!stbi_write_png(settings_.screenshotFile.c_str(), w, h, 4, flipped.data(),
                        static_cast<int>(row)))
        screenshotError_ = "cannot write the screenshot to " + settings_.screenshotFile;
    else
        log::info("Screenshot written to " + settings_.screenshotFile);
}

}  // namespace hs
