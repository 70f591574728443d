#pragma once
// Which keys and mouse buttons do what. The configuration's [keys] table rebinds an action
// to a list of SDL key names ("W", "Up", "Left Ctrl", "Keypad 8") or "Mouse1".."Mouse3".
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hs {

enum class Action {
    MoveUp,
    MoveDown,
    MoveLeft,
    MoveRight,
    LookUp,
    LookDown,
    LookLeft,
    LookRight,
    Back,
    Fire1,
    Fire2,
    Fullscreen,
};
inline constexpr int kActionCount = static_cast<int>(Action::Fullscreen) + 1;

struct InputCode {
    enum class Device { Key, Mouse } device = Device::Key;
    int code = 0;  // SDL_Scancode, or the SDL mouse button (1 left, 2 middle, 3 right)
    bool operator==(const InputCode&) const = default;
};

class KeyBindings {
public:
    // The defaults with `overrides` (action setting name -> key names) applied. nullopt with
    // `error` naming the setting ("keys.move_up") and the problem otherwise.
    static std::optional<KeyBindings> make(
        const std::map<std::string, std::vector<std::string>>& overrides, std::string& error);
    static KeyBindings defaults();

    // The configuration name of an action ("move_up").
    static std::string_view settingName(Action action);
    // The code of a key or mouse button name; nullopt for a name SDL does not know.
    static std::optional<InputCode> parse(std::string_view name);

    // Every action bound to the code (a key may serve several actions).
    std::vector<Action> actionsFor(InputCode code) const;
    const std::vector<InputCode>& codesOf(Action action) const {
        return codes_[static_cast<int>(action)];
    }

private:
    std::array<std::vector<InputCode>, kActionCount> codes_;
};

}  // namespace hs
