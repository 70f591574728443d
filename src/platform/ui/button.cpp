#include "platform/ui/button.hpp"

#include "platform/input.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

void Button::bind(Behaviour& target, std::string handler) {
    target_ = target;
    handler_ = std::move(handler);
}

std::string Button::blocker() const {
    if (std::string hidden = hiddenReason(); !hidden.empty()) return hidden;
    // A dialog slid out of view keeps its buttons switched on; nobody can reach them there.
    if (Rect r = rect(), c = canvasRect();
        r.xMax <= 0 || r.xMin >= c.xMax || r.yMax <= 0 || r.yMin >= c.yMax)
        return "out of view";
    if (!interactable) return "not interactable";
    if (handler_.empty()) return "not bound to a handler";
    if (!target_) return "bound to a destroyed target";
    if (!target_->hasHandler(handler_))
        return "bound to " + target_->className() + ", which has no handler " + handler_;
    return {};
}

std::string Button::hiddenFaceReason() const {
    const auto* face = gameObject().getComponent<Picture>();
    // A button without a picture is not judged by one, so it gets no reason here.
    if (!face) return {};
    if (!face->enabled()) return "faceless (its picture is disabled)";
    if (face->color.a <= 0) return "faceless (its picture is transparent)";
    return {};
}

bool Button::press() {
    if (!blocker().empty()) return false;
    if (Input::replaying() && !Input::feedingReplay() && !viewerControl) return false;
    // Told before the handler runs, so a replay keeps presses in the order they caused things.
    if (Input::pressesObserved()) Input::notePress(target_->className() + "." + handler_);
    return target_->callHandler(handler_);
}

void Button::onDisable() {
    // Otherwise a button switched off under the pointer could come back still looking hovered or
    // pressed.
    hovered = false;
    pressedLook = false;
}

}  // namespace hs
