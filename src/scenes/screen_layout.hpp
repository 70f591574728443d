#pragma once
// A screen as data: trees of named widgets read from assets/screens/*.json (format in
// assets/screens/README.md), their buttons bound to "Class.Handler" and the screen classes'
// fields bound to widgets by path. A file is checked completely before anything is built, so
// a bad one never half-builds a screen: a problem throws SceneDataError "FILE: PATH: PROBLEM".
#include <map>
#include <memory>
#include <set>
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
    // Reads and checks `file`: every field of the classes it "uses" (made before the screen:
    // the match controller, the menu's screens) and of those it places must be bound once.
    static ScreenLayout load(const std::string& file);
    ~ScreenLayout();
    ScreenLayout(ScreenLayout&&) noexcept;

    // Builds every tree of the file in `scene`, binds buttons and fields to `given` (one of
    // each class the file uses) and to the behaviours it places, and returns them.
    struct Built {
        std::map<std::string, GameObject*> objects;  // by path, "Root/Panel/Name"
        std::map<std::string, Behaviour*, std::less<>> behaviours;
        GameObject& at(const std::string& path) const;
        template <class T>
        T& behaviour(const std::string& className) const {
            return dynamic_cast<T&>(*behaviours.at(className));
        }
    };
    Built build(Scene& scene, const std::vector<Behaviour*>& given) const;
    // Builds the template `name` of the file's "templates" onto a template copy's root.
    Built buildTemplate(const std::string& name, GameObject& root) const;

    // The bound fields of a built screen that do not hold the widgets their paths name (a
    // behaviour that replaced one, a binding lost); empty when the wiring is as the file says.
    std::vector<std::string> miswired(const Built& built) const;
    // Logs each as "Mis-wired ..." (a builder calls it once its own wiring is done).
    void logMiswired(const Built& built) const;

    const std::string& file() const { return file_; }

private:
    ScreenLayout() = default;
    std::string file_;
    Built buildParts(Scene& scene, const std::vector<Behaviour*>& given,
                     const std::vector<std::unique_ptr<ScreenNode>>& tops, GameObject* onto,
                     const ScreenNode* top = nullptr) const;

    std::vector<std::unique_ptr<ScreenNode>> roots_, templates_;
    std::set<std::string, std::less<>> uses_;
    // (class, field) -> paths, in order
    std::vector<std::pair<const ScreenField*, std::pair<std::string, std::vector<std::string>>>>
        bindings_;
};

}  // namespace hs
