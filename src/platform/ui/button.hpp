#pragma once
// Pressable widgets. A button calls a named public handler of a behaviour (see
// Behaviour::handler); the drawing backend turns clicks and taps into press() and sets the
// look flags, automation presses through pressHandler().
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/widget.hpp"

namespace hs {

class Button : public Widget {
public:
    bool interactable = true;
    // The sound a press makes, by name ("click" for most buttons).
    std::string sound = "click";
    // Look flags the backend sets and draws; cleared when the button stops being active.
    bool hovered = false;
    bool pressedLook = false;
    // Pressable by the viewer while a replay plays (its bar); other buttons take only the
    // replay's own presses then.
    bool viewerControl = false;

    void bind(Behaviour& target, std::string handler);
    Behaviour* target() const { return target_.get(); }
    const std::string& handlerName() const { return handler_; }

    // Calls the handler when the button can be pressed; false otherwise.
    bool press();
    // Why press() would do nothing ("not interactable", "inside switched-off \"Pause\"", ...),
    // or empty.
    std::string blocker() const;

    void onDisable() override;

protected:
    // A button with a picture on its object is seen only through that picture: with the
    // picture hidden there is nothing to press, whatever presses it.
    std::string hiddenFaceReason() const override;

private:
    Ref<Behaviour> target_;
    std::string handler_;
};

// A pressable area that draws nothing (tap anywhere to continue).
class TapArea : public Button {
protected:
    // Its colour is never drawn, so it must not hide it either.
    float ownAlpha() const override { return 1; }
};

}  // namespace hs
