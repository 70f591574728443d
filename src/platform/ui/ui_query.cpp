#include "platform/ui/ui_query.hpp"

#include <map>
#include <set>
#include <vector>

#include "platform/engine.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_tree.hpp"

namespace hs {

namespace {
std::string inQuotes(std::string_view s) {
    std::string out(1, '"');
    out.append(s).push_back('"');
    return out;
}

std::string joined(const std::set<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

PressOutcome refused(std::string_view request, const std::string& why, bool blocked = false) {
    return {false, "Cannot press " + inQuotes(request) + ": " + why, blocked};
}

// What lies over a button wherever a player could press it, as a click would find it; null
// when some part of it can be reached.
const Widget* coverOf(const Button& button, const UiLayers& drawn) {
    const Rect r = button.rect();
    const float w = r.width(), h = r.height();
    const UiVec2 points[] = {{r.xMin + w / 2, r.yMin + h / 2},
                             {r.xMin + w / 4, r.yMin + h / 4},
                             {r.xMin + 3 * w / 4, r.yMin + h / 4},
                             {r.xMin + w / 4, r.yMin + 3 * h / 4},
                             {r.xMin + 3 * w / 4, r.yMin + 3 * h / 4}};
    const Widget* cover = nullptr;
    for (UiVec2 p : points) {
        if (!contains(canvasRect(), p)) continue;
        UiHit hit = hitTest(drawn, p);
        if (hit.button == &button) return nullptr;
        if (!cover) cover = hit.top;
    }
    return cover;
}

// Whether `object` or one of the objects above it is called `name`.
bool within(const GameObject& object, std::string_view name) {
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (t->gameObject().name == name) return true;
    return false;
}
}  // namespace

PressOutcome pressHandler(std::string_view request) {
    if (!Engine::exists()) return refused(request, "no engine is running");
    const auto slash = request.find('/');
    const std::string_view scope = slash == request.npos ? "" : request.substr(0, slash);
    const std::string_view bare = slash == request.npos ? request : request.substr(slash + 1);
    const auto dot = bare.find('.');
    const std::string_view className = dot == bare.npos ? "" : bare.substr(0, dot);
    const std::string_view handler = dot == bare.npos ? bare : bare.substr(dot + 1);

    std::vector<Button*> bound;
    std::set<std::string> classes;
    Engine::current().forEachObject([&](GameObject& object) {
        if (!scope.empty() && !within(object, scope)) return false;
        for (Button* button : object.getComponents<Button>())
            if (button->handlerName() == handler && button->target()) {
                bound.push_back(button);
                classes.insert(button->target()->className());
            }
        return false;
    });
    if (bound.empty()) return refused(request, "unknown handler, no button is bound to it");
    if (className.empty() && classes.size() > 1)
        return refused(request, "ambiguous, bound on classes " + joined(classes) +
                                    "; name one as Class." + std::string(handler));

    std::vector<Button*> pressable;
    std::string blocked;
    bool ofClass = false;
    const UiLayers drawn = layeredWidgets(Engine::current());
    for (Button* button : bound) {
        if (!className.empty() && button->target()->className() != className) continue;
        ofClass = true;
        std::string why = button->blocker();
        if (why.empty())
            if (const Widget* cover = coverOf(*button, drawn))
                why = "covered by " + inQuotes(cover->name());
        if (!why.empty())
            blocked += (blocked.empty() ? "button " : "; button ") + inQuotes(button->name()) +
                       " is " + why;
        else
            pressable.push_back(button);
    }
    if (!ofClass)
        return refused(request, "unknown handler, no button binds it on " + std::string(className) +
                                    " (bound on " + joined(classes) + ")");
    if (pressable.empty()) return refused(request, blocked, true);

    std::set<std::string> targets;
    for (Button* button : pressable) targets.insert(inQuotes(button->target()->name()));
    if (targets.size() > 1)
        return refused(request, "ambiguous, buttons of several " +
                                    pressable.front()->target()->className() +
                                    " objects can be pressed (" + joined(targets) + ")");
    // Pressable means bound to an existing handler, so the press always runs it.
    pressable.front()->press();
    return {true, {}};
}

nlohmann::json dumpWidgets() {
    nlohmann::json out = nlohmann::json::object();
    if (!Engine::exists()) return out;
    std::map<std::string, int> seen;
    Engine& engine = Engine::current();
    for (Scene* scene : {&engine.activeScene(), &engine.persistentScene()})
        for (const auto& object : scene->objects()) {
            auto* widget = object->getComponent<Widget>();
            if (!widget || object->name.empty() || object->destroyPending()) continue;
            int n = ++seen[object->name];
            nlohmann::json entry = {{"type", widget->className()},
                                    {"visible", widget->isShown()},
                                    {"opacity", widget->effectiveOpacity()}};
            if (auto* label = dynamic_cast<Label*>(widget)) entry["text"] = label->text;
            if (auto* field = dynamic_cast<InputField*>(widget)) entry["text"] = field->shownText();
            if (auto* picture = dynamic_cast<Picture*>(widget)) {
                entry["fill"] = picture->fillAmount();
                if (!picture->sprite.empty()) entry["sprite"] = picture->sprite;
            }
            // A picture-faced button carries its Button beside the picture.
            if (auto* button = object->getComponent<Button>()) {
                entry["interactable"] = button->interactable;
                if (button->target())
                    entry["handler"] = button->target()->className() + "." + button->handlerName();
            }
            out[n == 1 ? object->name : object->name + "#" + std::to_string(n)] = std::move(entry);
        }
    return out;
}

}  // namespace hs
