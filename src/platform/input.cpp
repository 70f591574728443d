#include "platform/input.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace hs {
namespace {

InputObserver* gObserver = nullptr;
bool gReplaying = false;
int gFeeding = 0;  // ReplayFeed scopes open

// While a replay plays, only its own feeds reach the match; the person at the controls
// drives the viewer.
bool toViewer() {
    return gReplaying && gFeeding == 0;
}

bool observed() {
    return gObserver && !toViewer();
}

// Feeds come every frame; an event is made only when someone keeps them.
template <class... Args>
void tell(InputEvent::Kind kind, std::string_view name, Args... rest) {
    if (observed()) gObserver->onInput({kind, std::string(name), rest...});
}

int steps(float axis) {
    return static_cast<int>(std::lround(std::clamp(axis, -1.0f, 1.0f) * Input::kStickSteps));
}

struct State {
    std::set<std::string, std::less<>> held, down, releaseAtEnd;
    std::set<std::string, std::less<>> buttonsHeld, buttonsDown;
    struct Stick {
        int h = 0, v = 0;  // in steps of 1/kStickSteps
    };
    std::map<std::string, Stick, std::less<>> sticks;
};

State& state() {
    static State s;
    return s;
}

State& viewerState() {
    static State s;
    return s;
}

// Where a feed goes.
State& fed() {
    return toViewer() ? viewerState() : state();
}

float axisOf(const State& s, std::string_view joystick, std::string_view axis) {
    auto it = s.sticks.find(joystick);
    if (it == s.sticks.end()) return 0;
    const float step = 1.0f / Input::kStickSteps;
    if (axis == "Horizontal") return static_cast<float>(it->second.h) * step;
    if (axis == "Vertical") return static_cast<float>(it->second.v) * step;
    return 0;
}

void endFrameOf(State& s) {
    s.down.clear();
    s.buttonsDown.clear();
    for (auto& key : s.releaseAtEnd) s.held.erase(key);
    s.releaseAtEnd.clear();
}

void press(std::set<std::string, std::less<>>& held, std::set<std::string, std::less<>>& down,
           std::string_view name, bool isHeld) {
    if (isHeld) {
        // Only a name newly added to held makes an edge, so repeated set-down calls give one
        // press. Letting go leaves the edge alone, so a press and release within one frame still
        // reads as down.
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
    return axisOf(state(), joystick, axis);
}

float Input::viewerAxis(std::string_view joystick, std::string_view axis) {
    return axisOf(viewerState(), joystick, axis);
}

void Input::setKey(std::string_view key, bool held) {
    tell(InputEvent::Kind::Key, key, held);
    auto& s = fed();
    press(s.held, s.down, key, held);
}

void Input::tapKey(std::string_view key) {
    tell(InputEvent::Kind::TapKey, key, true);
    auto& s = fed();
    s.down.emplace(key);
    if (s.held.emplace(key).second) s.releaseAtEnd.emplace(key);
}

void Input::consumeKeyDown(std::string_view key) {
    if (auto it = state().down.find(key); it != state().down.end()) state().down.erase(it);
}

void Input::setButton(std::string_view button, bool held) {
    tell(InputEvent::Kind::Button, button, held);
    auto& s = fed();
    press(s.buttonsHeld, s.buttonsDown, button, held);
}

void Input::setJoystick(std::string_view joystick, float horizontal, float vertical) {
    setJoystickSteps(joystick, steps(horizontal), steps(vertical));
}

void Input::setJoystickSteps(std::string_view joystick, int horizontal, int vertical) {
    auto& stick = fed().sticks[std::string(joystick)];
    const int h = std::clamp(horizontal, -kStickSteps, kStickSteps);
    const int v = std::clamp(vertical, -kStickSteps, kStickSteps);
    // A stick held where it is changes nothing, so a replay need not keep it.
    if (stick.h == h && stick.v == v) return;
    stick.h = h;
    stick.v = v;
    tell(InputEvent::Kind::Stick, joystick, false, h, v);
}

void Input::setObserver(InputObserver* observer) {
    gObserver = observer;
}

void Input::setReplaying(bool replaying) {
    gReplaying = replaying;
}

bool Input::replaying() {
    return gReplaying;
}

bool Input::feedingReplay() {
    return gFeeding > 0;
}

Input::ReplayFeed::ReplayFeed() {
    ++gFeeding;
}

Input::ReplayFeed::~ReplayFeed() {
    --gFeeding;
}

bool Input::pressesObserved() {
    return observed();
}

void Input::notePress(std::string_view handler) {
    tell(InputEvent::Kind::Press, handler);
}

HeldInput Input::held() {
    const auto& s = state();
    HeldInput out;
    // Taps end with their frame, so they are not held into the next.
    for (const auto& key : s.held)
        if (!s.releaseAtEnd.count(key)) out.keys.push_back(key);
    out.buttons.assign(s.buttonsHeld.begin(), s.buttonsHeld.end());
    for (const auto& [name, stick] : s.sticks)
        if (stick.h || stick.v) out.sticks.push_back({name, stick.h, stick.v});
    return out;
}

void Input::restore(const HeldInput& held) {
    State s;
    s.held.insert(held.keys.begin(), held.keys.end());
    s.buttonsHeld.insert(held.buttons.begin(), held.buttons.end());
    for (const auto& stick : held.sticks) s.sticks[stick.name] = {stick.h, stick.v};
    state() = std::move(s);
}

void Input::endFrame() {
    endFrameOf(state());
    endFrameOf(viewerState());
}

void Input::reset() {
    state() = State{};
    viewerState() = State{};
}

}  // namespace hs
