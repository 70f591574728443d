#include "platform/input.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace hs {
namespace {

struct State {
    std::set<std::string, std::less<>> held, down, releaseAtEnd;
    std::set<std::string, std::less<>> buttonsHeld, buttonsDown;
    struct Stick {
        float h = 0, v = 0;
    };
    std::map<std::string, Stick, std::less<>> sticks;
};

State& state() {
    static State s;
    return s;
}

void press(std::set<std::string, std::less<>>& held, std::set<std::string, std::less<>>& down,
           std::string_view name, bool isHeld) {
    if (isHeld) {
        if (held.emplace(name).second) down.emplace(name);
    } else if (auto it = held.find(name); it != held.end()) {
        held.erase(it);
    }
}

}  // namespace

bool Input::getKeyDown(std::string_view key) {
    return state().down.count(key) > 0;
}
bool Input::getKey(std::string_view key) {
    return state().held.count(key) > 0;
}
bool Input::getButtonDown(std::string_view b) {
    return state().buttonsDown.count(b) > 0;
}
bool Input::getButton(std::string_view b) {
    return state().buttonsHeld.count(b) > 0;
}

float Input::joystickAxis(std::string_view joystick, std::string_view axis) {
    auto& sticks = state().sticks;
    auto it = sticks.find(joystick);
    if (it == sticks.end()) return 0;
    if (axis == "Horizontal") return it->second.h;
    if (axis == "Vertical") return it->second.v;
    return 0;
}

void Input::setKey(std::string_view key, bool held) {
    auto& s = state();
    press(s.held, s.down, key, held);
}

void Input::tapKey(std::string_view key) {
    auto& s = state();
    s.down.emplace(key);
    if (s.held.emplace(key).second) s.releaseAtEnd.emplace(key);
}

void Input::consumeKeyDown(std::string_view key) {
    if (auto it = state().down.find(key); it != state().down.end()) state().down.erase(it);
}

void Input::setButton(std::string_view button, bool held) {
    auto& s = state();
    press(s.buttonsHeld, s.buttonsDown, button, held);
}

void Input::setJoystick(std::string_view joystick, float horizontal, float vertical) {
    auto& stick = state().sticks[std::string(joystick)];
    stick.h = std::clamp(horizontal, -1.0f, 1.0f);
    stick.v = std::clamp(vertical, -1.0f, 1.0f);
}

void Input::endFrame() {
    auto& s = state();
    s.down.clear();
    s.buttonsDown.clear();
    for (auto& key : s.releaseAtEnd) s.held.erase(key);
    s.releaseAtEnd.clear();
}

void Input::reset() {
    state() = State{};
}

}  // namespace hs
