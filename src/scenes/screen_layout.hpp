#pragma once
// A screen as data: trees of named widgets read from assets/screens/*.json (format in
// assets/screens/README.md), their buttons bound to "Class.Handler" and the screen classes'
// fields bound to widgets by path. A file is checked completely before anything is built, so
// a bad one never half-builds a screen: a problem throws SceneDataError "FILE: PATH: PROBLEM".
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

// A behaviour class a layout file may name: its field table, and, for classes the file
// itself places on a widget ("components"), how to add one.
struct ScreenClass {
    const ScreenFields* fields = nullptr;  // null: none
    std::function<Behaviour&(GameObject&)> add;
    // A spare one, on no object, to ask for its handlers (a behaviour registers them when made).
    std::function<std::unique_ptr<Behaviour>()> probe;
};
const std::map<std::string, ScreenClass, std::less<>>& screenClasses();

struct ScreenNode;

class ScreenLayout {
public:
    // Reads and checks `file`. `given` are the behaviours made before the screen (the match
    // controller, the menu's screens), by class name; every field of theirs and of the
    // behaviours the file places must be bound exactly once.
    static ScreenLayout load(const std::string& file, const std::vector<Behaviour*>& given);
    ~ScreenLayout();
    ScreenLayout(ScreenLayout&&) noexcept;

    // Builds every tree of the file in `scene`, binds buttons and fields, and returns the
    // behaviours by class name (the given ones and those the file placed).
    struct Built {
        std::map<std::string, GameObject*> objects;  // by path, "Root/Panel/Name"
        std::map<std::string, Behaviour*, std::less<>> behaviours;
        GameObject& at(const std::string& path) const;
        template <class T>
        T& behaviour() const {
            return dynamic_cast<T&>(*behaviours.at(T{}.className()));
        }
    };
    Built build(Scene& scene) const;

    const std::string& file() const { return file_; }

private:
    ScreenLayout() = default;
    std::string file_;
    std::vector<std::unique_ptr<ScreenNode>> roots_;
    std::map<std::string, Behaviour*, std::less<>> given_;
    // (class, field) -> paths, in order
    std::vector<std::pair<const ScreenField*, std::pair<std::string, std::vector<std::string>>>>
        bindings_;
};

}  // namespace hs
