#pragma once
// Questions automation and tests ask of the running interface: press the button bound to a
// handler as a player would, and list the widgets with what they show.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hs {

struct PressOutcome {
    bool pressed = false;
    std::string error;  // why nothing was pressed; names the handler
    // A button is bound to it, but none could be pressed now (hidden, covered, faded out, not
    // interactable): it may become pressable, unlike an unknown or ambiguous handler.
    bool blocked = false;
};

// Presses a button (or tap area) of the active scene or of the objects that survive scene
// loads bound to `handler`, when a player could: shown, interactable and not covered by
// what is drawn over it, or to "Class.Handler" to pick the target behaviour's class, and
// "Name/Handler" (or "Name/Class.Handler") takes only the buttons at or below an object
// called Name (one row of a list).
// Handlers of several classes are ambiguous without the class. Copies of one class (the same
// menu in two panels) are not: the one whose button can be pressed is pressed, and of several
// buttons for one target the first that can be pressed.
PressOutcome pressHandler(std::string_view handler);

// The named widgets of the active scene, then of the objects that survive scene loads, keyed
// by object name ("Name#2", "Name#3" for repeats): {"type", "visible", "opacity"} plus "text"
// (Label, InputField), "fill" and a set "sprite" (Picture), "interactable" and the bound
// "handler" as "Class.Handler" (Button, TapArea).
nlohmann::json dumpWidgets();

}  // namespace hs
