#pragma once
// The windowed backend: an SDL2 window with an OpenGL 3.3 core context, drawing the engine's
// scenes and interface once a frame (as an EngineSystem), feeding keyboard, mouse, touch and
// gamepad into Input and the widgets, playing sound, and taking the --screenshot picture.
//
// Per frame the caller runs pollEvents() and then Engine::frame(), whose draw step renders
// and presents.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/input_mapper.hpp"
#include "platform/desktop/key_bindings.hpp"
#include "platform/desktop/multisample_target.hpp"
#include "platform/desktop/scene_renderer.hpp"
#include "platform/desktop/settings.hpp"
#include "platform/engine.hpp"
#include "platform/ui/geometry.hpp"

struct SDL_Window;
union SDL_Event;

namespace hs {

class Button;
class DragArea;
class Font;
class InputField;
class SdlAudio;
class UiRenderer;

// The application's focus as a window event changes it: lost only when the window is
// minimised or hidden, back when it is shown or restored. Another window taking the keyboard
// does not count, so two games side by side on one desktop both keep theirs.
std::optional<bool> applicationFocusAfter(std::uint8_t windowEvent);

class DesktopBackend final : public EngineSystem {
public:
    // Null with `error` when there is no display, no OpenGL 3.3 core context (the driver's
    // words are quoted), no font, or a bad key binding.
    static std::unique_ptr<DesktopBackend> open(const DesktopSettings& settings,
                                                std::string& error);
    ~DesktopBackend() override;
    DesktopBackend(const DesktopBackend&) = delete;
    DesktopBackend& operator=(const DesktopBackend&) = delete;

    // Joins the engine's frame (drawing) and becomes its audio backend; detach() undoes it.
    void attach(Engine& engine);
    void detach();

    // Window events and input, before each Engine::frame().
    void pollEvents();
    // The window's size in screen units (its size before it went full screen, while it is)
    // and whether it fills the screen: what the player last had, for the next start.
    struct Placement {
        int width = 0, height = 0;
        bool fullscreen = false;
    };
    Placement placement() const;
    void draw() override;

    // The screenshot asked for has been written (or failed, then screenshotError() says why).
    bool screenshotDone() const { return screenshotDone_; }
    const std::string& screenshotError() const { return screenshotError_; }

    // What the last drawn frame cost (3D and interface together).
    RenderStats frameStats() const { return frameStats_; }
    // Wall-clock seconds the last draw() took, presenting included.
    double drawSeconds() const { return drawSeconds_; }
    // For benchmarks: a frame that only clears and presents.
    void presentEmptyFrame();
    std::string rendererName() const;

private:
    DesktopBackend() = default;
    void handle(const SDL_Event& e);
    void key(int scancode, bool down, bool repeat);
    void action(Action a, bool held);
    void pointerDown(int pointer, UiVec2 at, bool fromMouse, int mouseButton);
    void pointerUp(int pointer, UiVec2 at, int mouseButton);
    // `pixels`: the move in window pixels, y up.
    void pointerMove(int pointer, UiVec2 at, UiVec2 pixels);
    void updateHover();
    void focusField(InputField* field);
    void applySticks(float dt);
    void takeScreenshot(int width, int height);
    UiVec2 windowToCanvas(float x, float y) const;

    DesktopSettings settings_;
    KeyBindings bindings_ = KeyBindings::defaults();
    SDL_Window* window_ = nullptr;
    Placement windowed_;  // the last size out of full screen
    void* context_ = nullptr;
    bool vsync_ = false;
    std::unique_ptr<Font> font_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<MultisampleTarget> msaa_;  // empty: drawn without anti-aliasing
    std::unique_ptr<UiRenderer> ui_;
    std::unique_ptr<SdlAudio> audio_;
    Engine* engine_ = nullptr;

    InputMapper mapper_;
    std::map<std::string, UiVec2, std::less<>> written_;  // joystick values last sent to Input
    std::map<int, Ref<Button>> pressed_;                  // pointer -> button held down on
    std::map<int, Ref<DragArea>> dragging_;               // pointer -> area it went down on
    std::map<int, bool> pointerOnUi_;                     // pointer went down on a widget
    Ref<Button> hovered_;
    Ref<InputField> focused_;
    UiVec2 mouse_{-1, -1};
    bool mouseInside_ = false;
    void* pads_[4] = {};
    double lastPoll_ = -1;

    bool screenshotDone_ = false;
    std::string screenshotError_;
    RenderStats frameStats_;
    double drawSeconds_ = 0;
};

// Keeps a backend (if any) in an engine's frame for a scope, so it always leaves before the
// engine is torn down, early returns included.
class DesktopAttachment {
public:
    DesktopAttachment(DesktopBackend* backend, Engine& engine) : backend_(backend) {
        if (backend_) backend_->attach(engine);
    }
    ~DesktopAttachment() {
        if (backend_) backend_->detach();
    }
    DesktopAttachment(const DesktopAttachment&) = delete;
    DesktopAttachment& operator=(const DesktopAttachment&) = delete;

private:
    DesktopBackend* backend_;
};

}  // namespace hs
