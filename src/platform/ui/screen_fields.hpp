#pragma once
// The interface references of a screen class, declared once: each entry names a field, points
// at its member and says what it holds. The same table gives the class's required references
// and lets a layout file bind each field to a widget by path ("Class.field": "Root/Panel/Name").
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/object.hpp"

namespace hs {

// The kind of widget a field holds, by the name layout files use. Widget classes of other
// layers add their own specialisation.
template <class T>
struct ScreenFieldKind;
#define HS_SCREEN_FIELD_KIND(Type, kindName)          \
    template <>                                       \
    struct ScreenFieldKind<Type> {                    \
        static constexpr const char* name = kindName; \
    };
class Button;
class FadePanel;
class InputField;
class Joystick;
class Label;
class PanelAnimation;
class Picture;
class SlidePanel;
class TapArea;
class UIRoot;
class Widget;
HS_SCREEN_FIELD_KIND(GameObject, "object")
HS_SCREEN_FIELD_KIND(Widget, "widget")
HS_SCREEN_FIELD_KIND(Picture, "picture")
HS_SCREEN_FIELD_KIND(Label, "label")
HS_SCREEN_FIELD_KIND(Button, "button")
HS_SCREEN_FIELD_KIND(TapArea, "tapArea")
HS_SCREEN_FIELD_KIND(InputField, "inputField")
HS_SCREEN_FIELD_KIND(Joystick, "joystick")
HS_SCREEN_FIELD_KIND(FadePanel, "fadePanel")
HS_SCREEN_FIELD_KIND(SlidePanel, "slidePanel")
HS_SCREEN_FIELD_KIND(PanelAnimation, "panel")
HS_SCREEN_FIELD_KIND(UIRoot, "uiRoot")

struct ScreenField {
    std::string name;
    std::string kind;   // ScreenFieldKind<T>::name
    bool list = false;  // a list field is bound to one or more paths, in order
    // Hands `object` (or its component of the field's kind) to the field of `owner`; false
    // when the object has no such component.
    std::function<bool(Behaviour& owner, GameObject& object)> bind;
    std::function<bool(const Behaviour& owner)> present;
    // The objects the field holds now (wiring checks compare them with the file's paths).
    std::function<std::vector<const GameObject*>(const Behaviour& owner)> held;
};

class ScreenFields {
public:
    template <class C, class T>
    ScreenFields& operator()(const char* name, T* C::*member) {
        return single<C, T>(name, member);
    }
    template <class C, class T>
    ScreenFields& operator()(const char* name, Ref<T> C::*member) {
        return single<C, T>(name, member);
    }
    template <class C, class T>
    ScreenFields& operator()(const char* name, std::vector<T*> C::*member) {
        fields_.push_back({name, ScreenFieldKind<T>::name, true,
                           [member](Behaviour& owner, GameObject& object) {
                               T* value = componentOf<T>(object);
                               if (value) (static_cast<C&>(owner).*member).push_back(value);
                               return value != nullptr;
                           },
                           [member](const Behaviour& owner) {
                               return !(static_cast<const C&>(owner).*member).empty();
                           },
                           [member](const Behaviour& owner) {
                               const auto& values = static_cast<const C&>(owner).*member;
                               return objectsOf(
                                   std::vector<const T*>(values.begin(), values.end()));
                           }});
        return *this;
    }

    const std::vector<ScreenField>& fields() const { return fields_; }
    const ScreenField* find(std::string_view name) const {
        for (const ScreenField& f : fields_)
            if (f.name == name) return &f;
        return nullptr;
    }
    // Lists every field that is still empty.
    void require(const Behaviour& owner, RequiredReferences& required) const {
        for (const ScreenField& f : fields_) required(f.name.c_str(), f.present(owner));
    }

private:
    template <class C, class T, class M>
    ScreenFields& single(const char* name, M C::*member) {
        fields_.push_back({name, ScreenFieldKind<T>::name, false,
                           [member](Behaviour& owner, GameObject& object) {
                               T* value = componentOf<T>(object);
                               static_cast<C&>(owner).*member = value;
                               return value != nullptr;
                           },
                           [member](const Behaviour& owner) {
                               return static_cast<bool>(static_cast<const C&>(owner).*member);
                           },
                           [member](const Behaviour& owner) {
                               const T* value = raw(static_cast<const C&>(owner).*member);
                               return objectsOf(std::vector<const T*>{value});
                           }});
        return *this;
    }
    template <class T>
    static const T* raw(const T* p) {
        return p;
    }
    template <class T>
    static const T* raw(const Ref<T>& r) {
        return r.get();
    }
    template <class T>
    static std::vector<const GameObject*> objectsOf(const std::vector<const T*>& values) {
        std::vector<const GameObject*> out;
        for (const T* v : values) {
            if constexpr (std::is_same_v<T, GameObject>)
                out.push_back(v);
            else
                out.push_back(v ? &v->gameObject() : nullptr);
        }
        return out;
    }
    template <class T>
    static T* componentOf(GameObject& object) {
        if constexpr (std::is_same_v<T, GameObject>)
            return &object;
        else
            return object.getComponent<T>();
    }

    std::vector<ScreenField> fields_;
};

}  // namespace hs
