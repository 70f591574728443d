#pragma once
// Builds interface widgets with their layout in one call each, for the menu and the match.
// Two ways to place a widget in its parent's area, both in 1280x720 canvas units:
//   Box   {x, y, w, h}: from the parent's bottom-left corner;
//   Place {anchor, size, offset}: centred on an anchor point (0..1 of the parent) plus an
//         offset, so that corner widgets stay in their corner.
// Every widget is drawn above the ones built before it.
#include <string>

#include "ads/native_ad.hpp"
#include "platform/scene.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/drag_area.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs {

struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};

struct Place {
    UiVec2 anchor{0.5f, 0.5f};
    UiVec2 size{100, 40};
    UiVec2 offset{0, 0};
};

class UiBuilder {
public:
    explicit UiBuilder(Scene& scene) : scene_(scene) {}

    GameObject& object(const std::string& name, GameObject* parent);
    // A root whose opacity the tutorial can fade.
    GameObject& canvas(const std::string& name);

    Widget& area(const std::string& name, GameObject* parent, Box box);
    GameObject& group(const std::string& name, GameObject& parent, Place place);

    Picture& picture(const std::string& name, GameObject* parent, Box box, Color color,
                     const std::string& sprite = "");
    Picture& picture(const std::string& name, GameObject& parent, Place place, Color color,
                     const std::string& sprite = "");

    Label& label(const std::string& name, GameObject* parent, Box box, const std::string& text,
                 float size = 24);
    Label& label(const std::string& name, GameObject& parent, Place place, const std::string& text,
                 float size = 28, Color color = Color::white());

    // A flat button with a caption.
    Button& button(const std::string& name, GameObject* parent, Box box, const std::string& text,
                   Behaviour& target, const std::string& handler);
    // A picture-faced button (the picture is what the player sees and what the game switches
    // on and off); its caption hides with the face.
    Button& button(const std::string& name, GameObject& parent, Place place,
                   const std::string& caption, Behaviour& target, const std::string& handler,
                   Color color = {0.15f, 0.55f, 0.9f, 1});

    // A button whose face is a picture (icon and backdrop in one sprite), kept in proportion.
    Button& spriteButton(const std::string& name, GameObject& parent, Place place,
                         const std::string& sprite, Behaviour& target, const std::string& handler);
    // An icon (or any picture) in proportion, in the colour given.
    Picture& icon(const std::string& name, GameObject& parent, Place place,
                  const std::string& sprite, Color color = Color::white());

    // A panel over its parent's whole area, faded in or out.
    FadePanel& fadePanel(const std::string& name, GameObject* parent, float opacity,
                         Color background = {0, 0, 0, 0});
    // A panel with a backdrop at a place, built hidden.
    FadePanel& fadePanel(const std::string& name, GameObject& parent, Place place, Color backdrop);
    // A dialog in the middle of the screen that slides up into view; starts out of view.
    SlidePanel& dialog(const std::string& name, GameObject* parent, float w, float h,
                       const std::string& title);

    // An area that draws nothing and passes drags to the DragReceivers on its object.
    DragArea& dragArea(const std::string& name, GameObject& parent, Box box);

    Joystick& joystick(const std::string& name, GameObject& parent, Place place,
                       const std::string& joystickName);

    // The maker's cross-promotion ad: a picture that fetches its ad whenever its object is
    // switched on, and opens the promoted app when tapped.
    NativeAd& nativeAd(const std::string& name, GameObject& parent, Box box, PlacementID placement);

private:
    template <class W>
    W& widget(const std::string& name, GameObject* parent);

    Scene& scene_;
    int depth_ = 0;
};

}  // namespace hs
