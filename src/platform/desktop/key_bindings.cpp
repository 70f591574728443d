/*
 * Translates key and mouse button names into input codes and keeps a list of codes for each
 * action. A static table supplies the setting name and default keys; make() fills the lists from
 * it first, then replaces the list of each action named in the overrides. Defaults and overrides
 * both go through parse(), so they accept the same names. actionsFor() answers the reverse
 * question by scanning those lists for a code.
 */
#include "platform/desktop/key_bindings.hpp"

#include <SDL.h>

namespace hs {

namespace {

struct ActionInfo {
    Action action;
    const char* setting;
    std::vector<const char*> keys;
};

// Rows must stand in the order of the Action enumerators, because settingName() indexes the table
// by enumerator value.
const std::vector<ActionInfo>& actionTable() {
    static const std::vector<ActionInfo> table{
        {Action::MoveUp, "move_up", {"W", "Up"}},
        {Action::MoveDown, "move_down", {"S", "Down"}},
        {Action::MoveLeft, "move_left", {"A", "Left"}},
        {Action::MoveRight, "move_right", {"D", "Right"}},
        {Action::LookUp, "look_up", {"I"}},
        {Action::LookDown, "look_down", {"K"}},
        {Action::LookLeft, "look_left", {"J"}},
        {Action::LookRight, "look_right", {"L"}},
        {Action::Back, "back", {"Escape"}},
        {Action::Fire1, "fire1", {"Mouse1", "Left Ctrl"}},
        {Action::Fire2, "fire2", {"Mouse3", "Left Alt"}},
        {Action::Fullscreen, "fullscreen", {"F11"}},
    };
    return table;
}

std::string actionList() {
    std::string out;
    for (auto& a : actionTable()) out += (out.empty() ? "" : ", ") + std::string(a.setting);
    return out;
}

}  // namespace

std::string_view KeyBindings::settingName(Action action) {
    return actionTable()[static_cast<int>(action)].setting;
}

std::optional<InputCode> KeyBindings::parse(std::string_view name) {
    // "Mouse2" gives button 2, while "Mouse4" and "Mouse12" fail this test and go on to SDL's own
    // name lookup.
    if (name.size() == 6 && name.substr(0, 5) == "Mouse" && name[5] >= '1' && name[5] <= '3')
        return InputCode{InputCode::Device::Mouse, name[5] - '0'};
    // Scancodes, not key codes: the keys sit in the same place whatever the keyboard layout.
    SDL_Scancode sc = SDL_GetScancodeFromName(std::string(name).c_str());
    if (sc == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    return InputCode{InputCode::Device::Key, static_cast<int>(sc)};
}

KeyBindings KeyBindings::defaults() {
    std::string ignored;
    // With no overrides make() has no path to nullopt, so the result can be dereferenced. Its own
    // dereference of parse() needs every default name in the table to be one SDL knows.
    return *make({}, ignored);
}

std::optional<KeyBindings> KeyBindings::make(
    const std::map<std::string, std::vector<std::string>>& overrides, std::string& error) {
    KeyBindings b;
    for (auto& a : actionTable())
        for (const char* k : a.keys) b.codes_[static_cast<int>(a.action)].push_back(*parse(k));
    for (auto& [setting, names] : overrides) {
        const ActionInfo* info = nullptr;
        for (auto& a : actionTable())
            if (setting == a.setting) info = &a;
        if (!info) {
            error = "setting keys." + setting + " is not an action (the actions are " +
                    actionList() + ")";
            return std::nullopt;
        }
        if (names.empty()) {
            error = "setting keys." + setting + " lists no key";
            return std::nullopt;
        }
        auto& codes = b.codes_[static_cast<int>(info->action)];
        // An override replaces the defaults instead of adding to them: giving move_up just "T"
        // drops both W and Up.
        codes.clear();
        for (auto& n : names) {
            auto code = parse(n);
            if (!code) {
                error = "setting keys." + setting + ": \"" + n +
                        "\" is not a key name (SDL names such as \"W\", \"Up\", \"Space\", "
                        "\"Left Ctrl\", or Mouse1 to Mouse3)";
                return std::nullopt;
            }
            codes.push_back(*code);
        }
    }
    return b;
}

std::vector<Action> KeyBindings::actionsFor(InputCode code) const {
    std::vector<Action> out;
    // Actions come out in enum order. One whose list holds the same code twice is returned twice.
    for (int i = 0; i < kActionCount; ++i)
        for (const InputCode& c : codes_[i])
            if (c == code) out.push_back(static_cast<Action>(i));
    return out;
}

}  // namespace hs
