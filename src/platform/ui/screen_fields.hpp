#pragma once
// The interface references of a screen class, declared once: each entry names a field, points
// at its member and says what it holds. The same table gives the class's required references
// and lets a layout file bind each field to a widget by path ("Class.field": "Root/Panel/Name").
#include <array>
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
    std::string kind;  // ScreenFieldKind<T>::name
    // A list field is bound to a list of paths, in order: up to `capacity` of them.
    bool list = false;
    std::size_t capacity = 1;
    // Hands `object` (or its component of the field's kind) to the field of `owner`, as the
    // list's entry `index`; false when the object has no such component.
    std::function<bool(Behaviour& owner, GameObject& object, std::size_t index)> bind;
    std::function<bool(const Behaviour& owner)> present;
    // The objects the field holds now (wiring checks compare them with the file's paths).
    std::function<std::vector<const GameObject*>(const Behaviour& owner)> held;
};

class ScreenFields {
public:
    // The table `declare` fills: ScreenFields::declare([](ScreenFields& f) { f("x", &C::x); }).
    template <class Declare>
    static ScreenFields declare(Declare&& declare) {
        ScreenFields f;
        declare(f);
        return f;
    }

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
        return list<C, T>(name, member, kUnbounded);
    }
    template <class C, class T>
    ScreenFields& operator()(const char* name, std::vector<Ref<T>> C::*member) {
        return list<C, T>(name, member, kUnbounded);
    }
    template <class C, class T, std::size_t N>
    ScreenFields& operator()(const char* name, std::array<Ref<T>, N> C::*member) {
        return list<C, T>(name, member, N);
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
    static constexpr std::size_t kUnbounded = 1000;

    template <class C, class T, class M>
    ScreenFields& single(const char* name, M C::*member) {
        fields_.push_back({name, ScreenFieldKind<T>::name, false, 1,
                           [member](Behaviour& owner, GameObject& object, std::size_t) {
                               T* value = componentOf<T>(object);
                               static_cast<C&>(owner).*member = value;
                               return value != nullptr;
                           },
                           [member](const Behaviour& owner) {
                               return static_cast<bool>(raw(static_cast<const C&>(owner).*member));
                           },
                           [member](const Behaviour& owner) {
                               return std::vector<const GameObject*>{
                                   objectOf(raw(static_cast<const C&>(owner).*member))};
                           }});
        return *this;
    }
    template <class C, class T, class M>
    ScreenFields& list(const char* name, M C::*member, std::size_t capacity) {
        fields_.push_back({name, ScreenFieldKind<T>::name, true, capacity,
                           [member](Behaviour& owner, GameObject& object, std::size_t index) {
                               T* value = componentOf<T>(object);
                               auto& values = static_cast<C&>(owner).*member;
                               if constexpr (requires { values.push_back(value); })
                                   values.push_back(value);
                               else
                                   values.at(index) = value;
                               return value != nullptr;
                           },
                           [member](const Behaviour& owner) {
                               const auto& values = static_cast<const C&>(owner).*member;
                               if (values.empty()) return false;
                               for (const auto& v : values)
                                   if (!raw(v)) return false;
                               return true;
                           },
                           [member](const Behaviour& owner) {
                               std::vector<const GameObject*> out;
                               for (const auto& v : static_cast<const C&>(owner).*member)
                                   out.push_back(objectOf(raw(v)));
                               return out;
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
    static const GameObject* objectOf(const T* v) {
        if constexpr (std::is_same_v<T, GameObject>)
            return v;
        else
            return v ? &v->gameObject() : nullptr;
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
