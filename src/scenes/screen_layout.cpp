#include "scenes/screen_layout.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <set>

#include "ads/native_ad.hpp"
#include "platform/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/caption.hpp"
#include "platform/ui/drag_area.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/grid.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/ui_root.hpp"
#include "scenes/scene_data_error.hpp"
#include "scenes/sprite_sheet.hpp"

namespace hs {

using json = nlohmann::json;

namespace {

// What a kind of node is made of, as the field kinds it can be bound to.
struct NodeKind {
    const char* name;
    std::set<std::string, std::less<>> provides;
    Color color;  // the default tint
};
const std::vector<NodeKind>& nodeKinds() {
    static const std::vector<NodeKind> kinds = {
        {"canvas", {"uiRoot", "widget"}, Color::white()},
        {"object", {}, Color::white()},
        {"group", {"widget"}, {1, 1, 1, 0}},
        {"picture", {"picture", "widget"}, Color::white()},
        {"label", {"label", "widget"}, Color::white()},
        {"button", {"button", "widget"}, {0.98f, 0.74f, 0.16f, 1}},
        {"faceButton", {"picture", "button", "widget"}, {0.15f, 0.55f, 0.9f, 1}},
        {"tapArea", {"tapArea", "button", "widget"}, Color::white()},
        {"input", {"inputField", "widget"}, Color::white()},
        {"joystick", {"joystick", "widget"}, {1, 1, 1, 0.35f}},
        {"dragArea", {"dragArea", "widget"}, Color::white()},
        {"fadePanel", {"picture", "fadePanel", "panel", "widget"}, Color::clear()},
        {"slidePanel", {"picture", "slidePanel", "panel", "widget"}, Color::white()},
        {"dialog", {"picture", "slidePanel", "panel", "widget"}, {0.16f, 0.27f, 0.45f, 1}},
        {"nativeAd", {"picture", "nativeAd", "tapArea", "button", "widget"}, Color::white()},
    };
    return kinds;
}
const NodeKind* nodeKind(std::string_view name) {
    for (const NodeKind& k : nodeKinds())
        if (name == k.name) return &k;
    return nullptr;
}

const std::set<std::string, std::less<>> kNodeFields = {
    "name",       "kind",        "box",      "place",        "stretch",   "size",
    "children",   "text",        "fontSize", "align",        "color",     "sprite",
    "keepAspect", "fill",        "fillFrom", "hidden",       "disabled",  "opacity",
    "modal",      "handler",     "sound",    "interactable", "caption",   "captionBySprite",
    "joystick",   "placeholder", "limit",    "endEdit",      "placement", "slideFrom",
    "depth",      "components",  "grid",     "pressable",    "overlaps",  "backdrop",
    "back",       "safeArea"};

constexpr std::pair<const char*, TextAlignment> kAlignments[] = {
    {"topLeft", TextAlignment::TopLeft},        {"top", TextAlignment::Top},
    {"topRight", TextAlignment::TopRight},      {"left", TextAlignment::Left},
    {"center", TextAlignment::Center},          {"right", TextAlignment::Right},
    {"bottomLeft", TextAlignment::BottomLeft},  {"bottom", TextAlignment::Bottom},
    {"bottomRight", TextAlignment::BottomRight}};
constexpr std::pair<const char*, PlacementID> kPlacements[] = {
    {"MainMenu", PlacementID::MainMenu},
    {"Pause", PlacementID::Pause},
    {"LevelFinish", PlacementID::LevelFinish},
    {"Exit", PlacementID::Exit}};

// "Class.Member" split in two.
struct Qualified {
    std::string cls, member;
};

}  // namespace

struct ScreenNode {
    std::string name, kind, path;
    UiVec2 anchorMin{0, 0}, anchorMax{1, 1}, offsetMin{0, 0}, offsetMax{0, 0};
    Color color;
    std::optional<std::string> text;
    std::optional<float> fontSize;
    std::optional<TextAlignment> align;
    std::string sprite;
    bool keepAspect = false;
    std::optional<float> fill;
    bool radial = false;
    bool hidden = false, disabled = false, modal = false;
    float opacity = 0;
    std::optional<Qualified> handler, endEdit;
    std::optional<std::string> sound;
    std::vector<std::string> overlaps;  // the siblings it is laid over on purpose
    bool backdrop = false;              // a plate its later siblings lie on
    bool notInteractable = false;
    bool back = false;          // what the back key presses while its modal panel is on top
    bool safeArea = false;      // a canvas laid out inside the screen's safe area
    bool notPressable = false;  // a picture-faced button switched off, its face still shown
    bool caption = false;
    std::map<std::string, std::string, std::less<>> captionBySprite;
    std::string joystick = "Movement";
    std::string placeholder;
    std::size_t limit = 0;
    PlacementID placement = PlacementID::MainMenu;
    UiVec2 slideFrom{0, 0};
    std::optional<int> depth;
    std::vector<std::string> components;
    struct GridSpec {
        UiVec2 cell, spacing;
        int columns = 0;
    };
    std::optional<GridSpec> grid;
    std::vector<std::unique_ptr<ScreenNode>> children;
};

namespace {

// Reads one file's nodes, reporting the first problem as "FILE: PATH: PROBLEM".
class Reader {
public:
    Reader(std::string file, const std::set<std::string, std::less<>>& uses)
        : file_(std::move(file)), uses_(uses) {}

    [[noreturn]] void fail(const std::string& path, const std::string& problem) const {
        throw SceneDataError(file_ + ": " + path + ": " + problem);
    }

    // `top`: a top widget of "widgets" (a canvas) or of "templates" (any kind).
    enum class Top { Canvas, Template, No };
    std::unique_ptr<ScreenNode> node(const json& j, const std::string& parentPath, Top top) {
        auto n = std::make_unique<ScreenNode>();
        const std::string where = parentPath.empty() ? "widgets" : parentPath;
        if (!j.is_object()) fail(where, "a widget is an object with a name and a kind");
        n->name = text(j, "name", where);
        if (n->name.empty() || n->name.find('/') != std::string::npos)
            fail(where, "a widget's name is not empty and holds no \"/\"");
        n->path = parentPath.empty() ? n->name : parentPath + "/" + n->name;
        if (paths_.count(n->path)) fail(n->path, "two widgets have this path");
        paths_.insert(n->path);
        const std::string& p = n->path;
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!kNodeFields.count(it.key())) fail(p, "unknown field \"" + it.key() + "\"");
        n->kind = text(j, "kind", p);
        const NodeKind* kind = nodeKind(n->kind);
        if (!kind) fail(p + ".kind", "unknown kind \"" + log::excerpt(n->kind, 40) + "\"");
        // A template may be a whole overlay (a canvas) or a part built into one.
        if (top != Top::Template && (top == Top::Canvas) != (n->kind == "canvas"))
            fail(p + ".kind", top == Top::Canvas ? "a file's top widgets are canvases"
                                                 : "a canvas is only a top widget");
        kinds_[n->path] = kind;
        n->color = kind->color;
        n->opacity = n->kind == "fadePanel" ? 0 : 1;
        placement(j, *n);
        look(j, *n);
        behaviour(j, *n);
        if (j.contains("children")) {
            const json& c = j["children"];
            if (!c.is_array()) fail(p + ".children", "expected a list of widgets");
            for (const json& child : c) n->children.push_back(node(child, n->path, Top::No));
            for (const auto& child : n->children)
                for (const std::string& under : child->overlaps)
                    if (under == child->name ||
                        std::none_of(n->children.begin(), n->children.end(),
                                     [&](const auto& o) { return o->name == under; }))
                        fail(child->path + ".overlaps",
                             "no sibling \"" + log::excerpt(under, 40) + "\"");
        }
        return n;
    }

    const std::map<std::string, const NodeKind*>& kinds() const { return kinds_; }
    const std::map<std::string, std::string, std::less<>>& placed() const { return placed_; }
    // Checks "Class.Handler": a class of the screen that has that handler.
    void checkHandler(const Qualified& q, const std::string& path) const {
        if (!uses_.count(q.cls) && !placed_.count(q.cls))
            fail(path, "no behaviour of class \"" + q.cls + "\" is on this screen");
        // A behaviour registers its handlers when made: ask a spare one.
        const std::unique_ptr<Behaviour> target = screenClasses().at(q.cls).probe();
        if (!target->hasHandler(q.member))
            fail(path, q.cls + " has no handler \"" + q.member + "\"");
    }

    Qualified qualified(const json& j, const char* key, const std::string& path) {
        const std::string v = text(j, key, path);
        const auto dot = v.find('.');
        if (dot == v.npos || dot == 0 || dot + 1 == v.size())
            fail(path + "." + key, "expected \"Class.Name\", not \"" + log::excerpt(v, 40) + "\"");
        return {v.substr(0, dot), v.substr(dot + 1)};
    }

    std::string text(const json& j, const char* key, const std::string& path) const {
        if (!j.contains(key)) fail(path + "." + key, "missing");
        if (!j[key].is_string()) fail(path + "." + key, "expected a text");
        return j[key].get<std::string>();
    }

private:
    float number(const json& j, const char* key, const std::string& path, float min,
                 float max) const {
        const json& v = j[key];
        if (!v.is_number() || !(v.get<double>() >= min && v.get<double>() <= max))
            fail(path + "." + key, fmt::format("expected a number from {:g} to {:g}", min, max));
        return v.get<float>();
    }
    UiVec2 pair(const json& v, const std::string& where, float min, float max) const {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            fail(where, "expected [x, y]");
        const UiVec2 out{v[0].get<float>(), v[1].get<float>()};
        if (!(out.x >= min && out.x <= max && out.y >= min && out.y <= max))
            fail(where, fmt::format("each part lies from {:g} to {:g}", min, max));
        return out;
    }
    bool flag(const json& j, const char* key, const std::string& path) const {
        if (!j.contains(key)) return false;
        if (!j[key].is_boolean()) fail(path + "." + key, "expected true or false");
        return j[key].get<bool>();
    }

    // One of "box" [x, y, w, h] from the parent's bottom-left, "place" {anchor, size, offset}
    // centred on an anchor point, "stretch" {anchorMin, anchorMax, offsetMin, offsetMax}, or
    // none: the parent's whole area.
    void placement(const json& j, ScreenNode& n) const {
        const std::string& p = n.path;
        const int given =
            j.contains("box") + j.contains("place") + j.contains("stretch") + (n.kind == "dialog");
        if (given > 1) fail(p, "give one of box, place and stretch (a dialog: its size)");
        constexpr float kFar = 10000;
        if (n.kind == "dialog") {
            if (!j.contains("size")) fail(p + ".size", "missing: a dialog's width and height");
            const UiVec2 s = pair(j["size"], p + ".size", 1, kFar);
            n.anchorMin = n.anchorMax = {0.5f, 0.5f};
            n.offsetMin = s * -0.5f;
            n.offsetMax = s * 0.5f;
            n.modal = true;
        } else if (j.contains("size")) {
            fail(p + ".size", "only a dialog has a size of its own; others give a box or place");
        }
        if (j.contains("box")) {
            const json& b = j["box"];
            if (!b.is_array() || b.size() != 4) fail(p + ".box", "expected [x, y, width, height]");
            const UiVec2 at = pair(json{b[0], b[1]}, p + ".box", -kFar, kFar);
            const UiVec2 size = pair(json{b[2], b[3]}, p + ".box", 0, kFar);
            n.anchorMin = n.anchorMax = {0, 0};
            n.offsetMin = at;
            n.offsetMax = at + size;
        } else if (j.contains("place")) {
            const json& pl = j["place"];
            const std::string where = p + ".place";
            for (auto it = pl.begin(); pl.is_object() && it != pl.end(); ++it)
                if (it.key() != "anchor" && it.key() != "size" && it.key() != "offset")
                    fail(where, "unknown field \"" + it.key() + "\"");
            if (!pl.is_object() || !pl.contains("size"))
                fail(where, "expected {\"anchor\", \"size\", \"offset\"}");
            const UiVec2 anchor = pl.contains("anchor")
                                      ? pair(pl["anchor"], where + ".anchor", 0, 1)
                                      : UiVec2{.5f, .5f};
            const UiVec2 size = pair(pl["size"], where + ".size", 0, kFar);
            const UiVec2 offset = pl.contains("offset")
                                      ? pair(pl["offset"], where + ".offset", -kFar, kFar)
                                      : UiVec2{};
            n.anchorMin = n.anchorMax = anchor;
            n.offsetMin = offset - size * 0.5f;
            n.offsetMax = offset + size * 0.5f;
        } else if (j.contains("stretch")) {
            const json& s = j["stretch"];
            const std::string where = p + ".stretch";
            if (!s.is_object())
                fail(where, "expected {anchorMin, anchorMax, offsetMin, offsetMax}");
            for (auto it = s.begin(); it != s.end(); ++it) {
                const std::string& k = it.key();
                if (k == "anchorMin")
                    n.anchorMin = pair(*it, where + "." + k, 0, 1);
                else if (k == "anchorMax")
                    n.anchorMax = pair(*it, where + "." + k, 0, 1);
                else if (k == "offsetMin")
                    n.offsetMin = pair(*it, where + "." + k, -kFar, kFar);
                else if (k == "offsetMax")
                    n.offsetMax = pair(*it, where + "." + k, -kFar, kFar);
                else
                    fail(where, "unknown field \"" + k + "\"");
            }
        }
    }

    void look(const json& j, ScreenNode& n) const {
        const std::string& p = n.path;
        const bool labelLike = n.kind == "label";
        if (j.contains("text")) {
            if (!labelLike) fail(p + ".text", "only a label has a text");
            n.text = text(j, "text", p);
        }
        if (j.contains("fontSize")) {
            if (!labelLike) fail(p + ".fontSize", "only a label has a font size");
            n.fontSize = number(j, "fontSize", p, 6, 200);
        }
        if (j.contains("align")) {
            const std::string a = text(j, "align", p);
            for (auto [name, value] : kAlignments)
                if (a == name) n.align = value;
            if (!n.align) fail(p + ".align", "unknown alignment \"" + log::excerpt(a, 20) + "\"");
        }
        if (j.contains("color")) {
            const json& c = j["color"];
            if (!c.is_array() || (c.size() != 3 && c.size() != 4))
                fail(p + ".color", "expected [r, g, b] or [r, g, b, a]");
            float parts[4] = {1, 1, 1, 1};
            for (std::size_t i = 0; i < c.size(); ++i) {
                if (!c[i].is_number() || c[i].get<double>() < 0 || c[i].get<double>() > 1)
                    fail(p + ".color", "each part is a number from 0 to 1");
                parts[i] = c[i].get<float>();
            }
            n.color = {parts[0], parts[1], parts[2], parts[3]};
        }
        const bool pictured = kinds_.at(p)->provides.count("picture") > 0;
        if (j.contains("sprite")) {
            if (!pictured) fail(p + ".sprite", "only a picture shows a sprite");
            n.sprite = text(j, "sprite", p);
            if (!isGameSprite(n.sprite))
                fail(p + ".sprite", "no picture \"" + log::excerpt(n.sprite, 40) + "\" exists");
        }
        n.keepAspect = flag(j, "keepAspect", p);
        if (j.contains("fill")) n.fill = number(j, "fill", p, 0, 1);
        if (j.contains("fillFrom")) {
            const std::string f = text(j, "fillFrom", p);
            if (f != "radial" && f != "left")
                fail(p + ".fillFrom", "expected \"left\" or \"radial\"");
            n.radial = f == "radial";
        }
        n.hidden = flag(j, "hidden", p);
        n.safeArea = flag(j, "safeArea", p);
        if (n.safeArea && n.kind != "canvas") fail(p + ".safeArea", "only a canvas keeps to it");
        n.disabled = flag(j, "disabled", p);
        if (j.contains("modal")) n.modal = flag(j, "modal", p);
        if (j.contains("opacity")) {
            if (n.kind != "fadePanel")
                fail(p + ".opacity", "only a fade panel starts at an opacity");
            n.opacity = number(j, "opacity", p, 0, 1);
        }
        if (j.contains("depth")) n.depth = static_cast<int>(number(j, "depth", p, 0, 100000));
        n.caption = flag(j, "caption", p);
        if (j.contains("captionBySprite")) {
            const json& c = j["captionBySprite"];
            if (!c.is_object()) fail(p + ".captionBySprite", "expected {sprite: text}");
            for (auto it = c.begin(); it != c.end(); ++it) {
                if (!it->is_string()) fail(p + ".captionBySprite." + it.key(), "expected a text");
                n.captionBySprite[it.key()] = it->get<std::string>();
            }
            n.caption = true;
        }
        if (j.contains("slideFrom")) {
            if (n.kind != "slidePanel") fail(p + ".slideFrom", "only a slide panel slides");
            n.slideFrom = pair(j["slideFrom"], p + ".slideFrom", -10000, 10000);
        }
        if (j.contains("overlaps")) {
            const json& o = j["overlaps"];
            if (o.is_string()) {
                n.overlaps.push_back(o.get<std::string>());
            } else if (o.is_array() && !o.empty()) {
                for (const json& name : o) {
                    if (!name.is_string()) fail(p + ".overlaps", "expected a sibling's name");
                    n.overlaps.push_back(name.get<std::string>());
                }
            } else {
                fail(p + ".overlaps", "expected a sibling's name or a list of them");
            }
        }
        n.backdrop = flag(j, "backdrop", p);
    }

    void behaviour(const json& j, ScreenNode& n) {
        const std::string& p = n.path;
        const auto& provides = kinds_.at(p)->provides;
        if (j.contains("handler")) {
            if (!provides.count("button") || n.kind == "nativeAd")
                fail(p + ".handler", "only a button has a handler");
            n.handler = qualified(j, "handler", p);
        } else if (provides.count("button") && n.kind != "nativeAd") {
            fail(p + ".handler", "missing: what the button does, as \"Class.Handler\"");
        }
        if (j.contains("sound")) n.sound = text(j, "sound", p);
        n.back = flag(j, "back", p);
        if (n.back && (!provides.count("button") || n.kind == "nativeAd"))
            fail(p + ".back", "only a button is pressed by the back key");
        if (j.contains("interactable")) n.notInteractable = !flag(j, "interactable", p);
        if (j.contains("pressable")) {
            if (n.kind != "faceButton") fail(p + ".pressable", "only a picture-faced button");
            n.notPressable = !flag(j, "pressable", p);
        }
        if (j.contains("joystick")) {
            n.joystick = text(j, "joystick", p);
            if (n.joystick != "Movement" && n.joystick != "CameraMovement")
                fail(p + ".joystick", "expected \"Movement\" or \"CameraMovement\"");
        }
        if (j.contains("placeholder")) n.placeholder = text(j, "placeholder", p);
        if (j.contains("limit")) n.limit = static_cast<std::size_t>(number(j, "limit", p, 1, 1000));
        if (j.contains("endEdit")) {
            if (n.kind != "input") fail(p + ".endEdit", "only a text field ends an edit");
            n.endEdit = qualified(j, "endEdit", p);
        }
        if (j.contains("placement")) {
            if (n.kind != "nativeAd") fail(p + ".placement", "only a native ad has a placement");
            const std::string name = text(j, "placement", p);
            bool known = false;
            for (auto [k, v] : kPlacements)
                if (name == k) n.placement = v, known = true;
            if (!known)
                fail(p + ".placement", "unknown placement \"" + log::excerpt(name, 20) + "\"");
        }
        if (j.contains("grid")) {
            const json& g = j["grid"];
            const std::string where = p + ".grid";
            if (!g.is_object() || !g.contains("cell"))
                fail(where, "expected {cell, columns, spacing}");
            ScreenNode::GridSpec grid;
            grid.cell = pair(g["cell"], where + ".cell", 1, 10000);
            if (g.contains("columns"))
                grid.columns = static_cast<int>(number(g, "columns", where, 0, 100));
            if (g.contains("spacing"))
                grid.spacing = pair(g["spacing"], where + ".spacing", 0, 1000);
            n.grid = grid;
        }
        if (j.contains("components")) {
            const json& c = j["components"];
            if (!c.is_array()) fail(p + ".components", "expected a list of class names");
            for (const json& name : c) {
                if (!name.is_string()) fail(p + ".components", "expected a list of class names");
                const std::string cls = name.get<std::string>();
                auto it = screenClasses().find(cls);
                if (it == screenClasses().end() || !it->second.add)
                    fail(p + ".components",
                         "no class \"" + log::excerpt(cls, 40) + "\" can be placed on a widget");
                if (placed_.count(cls) || uses_.count(cls))
                    fail(p + ".components", cls + " is on this screen already");
                placed_[cls] = p;
                n.components.push_back(cls);
            }
        }
    }

    std::string file_;
    const std::set<std::string, std::less<>>& uses_;
    std::set<std::string> paths_;
    std::map<std::string, const NodeKind*> kinds_;
    std::map<std::string, std::string, std::less<>> placed_;  // class -> path
};

// The document, refusing a key given twice in one object (the JSON library would keep the
// last one quietly, and a field bound twice would go unnoticed).
json parseStrict(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw SceneDataError(file + ": cannot be read (missing or not permitted)");
    std::vector<std::set<std::string>> keys;
    std::vector<std::string> where;
    std::string twice;
    auto check = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        if (event == json::parse_event_t::key && !keys.empty() && twice.empty() &&
            !keys.back().insert(parsed.get<std::string>()).second)
            twice = parsed.get<std::string>();
        return true;
    };
    json j;
    try {
        j = json::parse(in, check);
    } catch (const json::parse_error& e) {
        throw SceneDataError(file + ": not valid JSON (" + e.what() + ")");
    }
    if (!twice.empty()) throw SceneDataError(file + ": " + twice + ": given twice");
    if (!j.is_object()) throw SceneDataError(file + ": not a JSON object");
    return j;
}

template <class W>
W& place(GameObject& o, const ScreenNode& n, int& depth) {
    auto& w = o.addComponent<W>();
    w.anchorMin = n.anchorMin;
    w.anchorMax = n.anchorMax;
    w.offsetMin = n.offsetMin;
    w.offsetMax = n.offsetMax;
    w.color = n.color;
    w.depth = n.depth ? *n.depth : ++depth;
    w.laidOver = n.overlaps;
    w.backdrop = n.backdrop;
    return w;
}

Picture& picture(GameObject& o, const ScreenNode& n, int& depth) {
    auto& p = place<Picture>(o, n, depth);
    p.sprite = n.sprite;
    p.preserveAspect = n.keepAspect;
    if (n.fill) p.setFillAmount(*n.fill);
    if (n.radial) p.fillDirection = FillDirection::Radial;
    return p;
}

}  // namespace

ScreenLayout::~ScreenLayout() = default;
ScreenLayout::ScreenLayout(ScreenLayout&&) noexcept = default;

GameObject& ScreenLayout::Built::at(const std::string& path) const {
    auto it = objects.find(path);
    if (it == objects.end()) throw SceneDataError("screen: no widget at " + path);
    return *it->second;
}

ScreenLayout ScreenLayout::load(const std::string& file) {
    ScreenLayout layout;
    layout.file_ = file;
    const json j = parseStrict(file);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "uses" && it.key() != "widgets" && it.key() != "templates" &&
            it.key() != "bind")
            throw SceneDataError(file + ": " + it.key() + ": unknown field");
    Reader reader(file, layout.uses_);
    if (j.contains("uses")) {
        const json& uses = j["uses"];
        if (!uses.is_array()) reader.fail("uses", "expected a list of class names");
        for (const json& name : uses) {
            const std::string cls = name.is_string() ? name.get<std::string>() : "";
            auto it = screenClasses().find(cls);
            if (it == screenClasses().end() || it->second.add)
                reader.fail("uses",
                            "\"" + log::excerpt(cls, 40) + "\" is no class a screen is built for");
            layout.uses_.insert(cls);
        }
    }
    if (!j.contains("widgets") && !j.contains("templates"))
        reader.fail("widgets", "missing: a list of canvases");
    for (const char* part : {"widgets", "templates"}) {
        if (!j.contains(part)) continue;
        if (!j[part].is_array()) reader.fail(part, "expected a list of widgets");
        const bool canvases = std::string_view(part) == "widgets";
        for (const json& top : j[part])
            (canvases ? layout.roots_ : layout.templates_)
                .push_back(
                    reader.node(top, "", canvases ? Reader::Top::Canvas : Reader::Top::Template));
    }

    // Handlers, once every class the file places is known.
    std::function<void(const ScreenNode&)> handlers = [&](const ScreenNode& n) {
        if (n.handler) reader.checkHandler(*n.handler, n.path + ".handler");
        if (n.endEdit) reader.checkHandler(*n.endEdit, n.path + ".endEdit");
        for (const auto& c : n.children) handlers(*c);
    };
    for (const auto& root : layout.roots_) handlers(*root);
    for (const auto& top : layout.templates_) handlers(*top);

    // The back key presses one button of a modal panel.
    std::set<const ScreenNode*> withBack;
    std::function<void(const ScreenNode&, const ScreenNode*)> backs = [&](const ScreenNode& n,
                                                                          const ScreenNode* modal) {
        if (n.modal) modal = &n;
        if (n.back && !modal) reader.fail(n.path + ".back", "not inside a modal panel");
        if (n.back && !withBack.insert(modal).second)
            reader.fail(n.path + ".back", modal->path + " has a back button already");
        for (const auto& c : n.children) backs(*c, modal);
    };
    for (const auto& root : layout.roots_) backs(*root, nullptr);
    for (const auto& top : layout.templates_) backs(*top, nullptr);

    // Fields: every one of every class on the screen bound once, to a widget of its kind.
    std::map<std::string, std::string, std::less<>> classes;  // class -> where it is
    for (const std::string& cls : layout.uses_) classes[cls] = "uses";
    for (const auto& [cls, path] : reader.placed()) classes[cls] = path;
    const json empty = json::object();
    const json& bind = j.contains("bind") ? j["bind"] : empty;
    if (!bind.is_object()) reader.fail("bind", "expected {\"Class.field\": \"Root/Path\"}");
    for (auto it = bind.begin(); it != bind.end(); ++it) {
        const std::string where = "bind." + it.key();
        const auto dot = it.key().find('.');
        if (dot == std::string::npos) reader.fail(where, "expected \"Class.field\"");
        const std::string cls = it.key().substr(0, dot), field = it.key().substr(dot + 1);
        if (!classes.count(cls))
            reader.fail(where, "no behaviour of class \"" + cls + "\" is on this screen");
        const ScreenFields* fields =
            screenClasses().count(cls) ? screenClasses().at(cls).fields : nullptr;
        const ScreenField* f = fields ? fields->find(field) : nullptr;
        if (!f) reader.fail(where, cls + " has no field \"" + field + "\"");
        std::vector<std::string> paths;
        if (it->is_string())
            paths.push_back(it->get<std::string>());
        else if (it->is_array() && f->list)
            for (const json& p : *it) {
                if (!p.is_string()) reader.fail(where, "expected a list of widget paths");
                paths.push_back(p.get<std::string>());
            }
        else
            reader.fail(where,
                        f->list ? "expected a list of widget paths" : "expected a widget path");
        if (paths.empty()) reader.fail(where, "bound to no widget");
        if (paths.size() > f->capacity)
            reader.fail(where, fmt::format("holds at most {} widgets", f->capacity));
        for (const std::string& p : paths) {
            auto k = reader.kinds().find(p);
            if (k == reader.kinds().end()) reader.fail(where, "no widget at \"" + p + "\"");
            if (f->kind != "object" && !k->second->provides.count(f->kind))
                reader.fail(where, "\"" + p + "\" is a " + k->second->name + ", not a " + f->kind);
        }
        layout.bindings_.push_back({f, {cls, paths}});
    }
    for (const auto& [cls, where] : classes) {
        const ScreenFields* fields =
            screenClasses().count(cls) ? screenClasses().at(cls).fields : nullptr;
        if (!fields) continue;
        for (const ScreenField& f : fields->fields()) {
            const bool bound = std::any_of(layout.bindings_.begin(), layout.bindings_.end(),
                                           [&](const auto& b) { return b.first == &f; });
            if (!bound) reader.fail("bind." + cls + "." + f.name, "not bound");
        }
    }
    return layout;
}

namespace {

struct Builder {
    Scene& scene;
    ScreenLayout::Built& built;
    int depth = 0;
    std::vector<std::pair<const ScreenNode*, GameObject*>> made;

    // `onto`: the object to build the node on (a template copy's root) instead of a new one.
    GameObject& make(const ScreenNode& n, GameObject* parent, GameObject* onto = nullptr) {
        GameObject& o = onto ? *onto : scene.create(n.name, parent);
        built.objects[n.path] = &o;
        made.push_back({&n, &o});
        Widget* widget = nullptr;
        const std::string& k = n.kind;
        if (k == "canvas") {
            auto& root = place<UIRoot>(o, n, depth);
            root.safeArea = n.safeArea;
            widget = &root;
        } else if (k == "group") {
            widget = &place<Widget>(o, n, depth);
        } else if (k == "picture") {
            widget = &picture(o, n, depth);
        } else if (k == "label") {
            auto& l = place<Label>(o, n, depth);
            l.text = n.text.value_or("");
            l.fontSize = n.fontSize.value_or(24);
            if (n.align) l.alignment = *n.align;
            widget = &l;
        } else if (k == "button") {
            widget = &place<Button>(o, n, depth);
        } else if (k == "faceButton") {
            Picture& face = picture(o, n, depth);
            auto& b = o.addComponent<Button>();
            b.anchorMin = face.anchorMin, b.anchorMax = face.anchorMax;
            b.offsetMin = face.offsetMin, b.offsetMax = face.offsetMax;
            b.depth = face.depth;
            widget = &face;
        } else if (k == "tapArea") {
            widget = &place<TapArea>(o, n, depth);
        } else if (k == "input") {
            auto& f = place<InputField>(o, n, depth);
            f.placeholder = n.placeholder;
            f.characterLimit = n.limit;
            widget = &f;
        } else if (k == "joystick") {
            auto& j = place<Joystick>(o, n, depth);
            j.joystickName = n.joystick;
            widget = &j;
        } else if (k == "dragArea") {
            widget = &place<DragArea>(o, n, depth);
        } else if (k == "fadePanel") {
            widget = &picture(o, n, depth);
            auto& fade = o.addComponent<FadePanel>();
            fade.setOpacity(n.opacity);
            fade.modal = n.modal;
        } else if (k == "slidePanel" || k == "dialog") {
            if (k == "dialog") depth += 99;  // over everything built before it
            widget = &picture(o, n, depth);
            auto& slide = o.addComponent<SlidePanel>();
            slide.modal = n.modal;
            // Out of view below the canvas's bottom edge.
            slide.hiddenOffset = k == "dialog"
                                     ? UiVec2{0, -(kCanvasHeight + n.offsetMax.y * 2) / 2 - 20}
                                     : n.slideFrom;
        } else if (k == "nativeAd") {
            Picture& p = picture(o, n, depth);
            p.setEnabled(false);  // shown once its picture has arrived
            auto& ad = o.addComponent<NativeAd>();
            ad.placementID = n.placement;
            auto& tap = o.addComponent<TapArea>();
            tap.anchorMin = p.anchorMin, tap.anchorMax = p.anchorMax;
            tap.offsetMin = p.offsetMin, tap.offsetMax = p.offsetMax;
            tap.depth = ++depth;
            tap.bind(ad, "OnPointerClick");
            widget = &p;
        }
        if (auto* button = o.getComponent<Button>()) {
            if (n.sound) button->sound = *n.sound;
            button->interactable = !n.notInteractable;
            if (n.notPressable) button->setEnabled(false);
        }
        if (n.disabled && widget) widget->setEnabled(false);
        if (n.caption) o.addComponent<Caption>().textBySprite = n.captionBySprite;
        if (n.grid) {
            auto& g = o.addComponent<Grid>();
            g.cellWidth = n.grid->cell.x;
            g.cellHeight = n.grid->cell.y;
            g.columns = n.grid->columns;
            g.spacing = n.grid->spacing;
        }
        for (const std::string& cls : n.components)
            built.behaviours[cls] = &screenClasses().at(cls).add(o);
        for (const auto& c : n.children) make(*c, &o);
        return o;
    }
};

}  // namespace

ScreenLayout::Built ScreenLayout::build(Scene& scene, const std::vector<Behaviour*>& given) const {
    return buildParts(scene, given, roots_, nullptr);
}

std::vector<std::string> ScreenLayout::miswired(const Built& built) const {
    std::vector<std::string> out;
    for (const auto& [field, target] : bindings_) {
        const auto& [cls, paths] = target;
        auto owner = built.behaviours.find(cls);
        if (owner == built.behaviours.end() || !built.objects.count(paths.front())) continue;
        std::vector<const GameObject*> expected;
        for (const std::string& path : paths) expected.push_back(built.objects.at(path));
        if (field->held(*owner->second) != expected)
            out.push_back(file_ + ": " + cls + "." + field->name + " does not hold " +
                          paths.front() + (paths.size() > 1 ? " ..." : ""));
    }
    return out;
}

void ScreenLayout::logMiswired(const Built& built) const {
    for (const std::string& line : miswired(built)) log::error("Mis-wired " + line);
}

ScreenLayout::Built ScreenLayout::buildTemplate(const std::string& name, GameObject& root) const {
    for (const auto& top : templates_)
        if (top->name == name) return buildParts(root.scene(), {}, {}, &root, top.get());
    throw SceneDataError(file_ + ": templates: no template \"" + name + "\"");
}

ScreenLayout::Built ScreenLayout::buildParts(Scene& scene, const std::vector<Behaviour*>& given,
                                             const std::vector<std::unique_ptr<ScreenNode>>& tops,
                                             GameObject* onto, const ScreenNode* top) const {
    Built built;
    for (Behaviour* b : given) built.behaviours[b->className()] = b;
    if (top == nullptr)
        for (const std::string& cls : uses_)
            if (!built.behaviours.count(cls))
                throw SceneDataError(file_ + ": uses: no " + cls + " was made for this screen");
    Builder builder{scene, built, 0, {}};
    for (const auto& root : tops) builder.make(*root, nullptr);
    if (top) builder.make(*top, nullptr, onto);
    for (const auto& [n, o] : builder.made) {
        if (n->handler)
            o->getComponent<Button>()->bind(*built.behaviours.at(n->handler->cls),
                                            n->handler->member);
        if (n->endEdit)
            o->getComponent<InputField>()->bindEndEdit(*built.behaviours.at(n->endEdit->cls),
                                                       n->endEdit->member);
    }
    // The fields whose widgets were built here (a template's with each copy).
    for (const auto& [field, target] : bindings_) {
        if (!built.objects.count(target.second.front())) continue;
        for (std::size_t i = 0; i < target.second.size(); ++i)
            field->bind(*built.behaviours.at(target.first), *built.objects.at(target.second[i]), i);
    }
    for (const auto& [n, o] : builder.made)
        if (n->back)
            for (Transform* t = o->transform().parent(); t; t = t->parent())
                if (auto* panel = t->gameObject().getComponent<PanelAnimation>();
                    panel && panel->modal) {
                    panel->backButton = o->getComponent<Button>();
                    break;
                }
    // Switched off last, so that what it holds is built and bound as for any other widget.
    for (const auto& [n, o] : builder.made)
        if (n->hidden) o->setActive(false);
    return built;
}

}  // namespace hs
