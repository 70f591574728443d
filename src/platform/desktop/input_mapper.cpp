#include "platform/desktop/input_mapper.hpp"

#include <algorithm>
#include <cmath>

namespace hs {

namespace {
float lengthOf(UiVec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
}  // namespace

UiVec2 InputMapper::clampToCircle(UiVec2 v) {
    float len = lengthOf(v);
    // Shorter vectors pass unchanged; (3, 4) has length 5 and becomes (0.6, 0.8).
    return len > 1 ? v * (1 / len) : v;
}

UiVec2 InputMapper::deadZone(UiVec2 v) {
    float len = lengthOf(v);
    if (len < kPadDeadZone) return {};
    // Rescaled so that deflection starts at 0 just outside the dead zone.
    float scaled = std::min(1.0f, (len - kPadDeadZone) / (1 - kPadDeadZone));
    // Keeps the direction and replaces the length: 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5. The early
    // return keeps len above zero here.
    return v * (scaled / len);
}

void InputMapper::pointerDownOnStick(int pointer, UiVec2 at, std::string_view stick,
                                     const Rect& area, bool fixedInPlace) {
    Pointer p{Pointer::Role::OnStick, std::string(stick), {}, at, at, 1};
    // The stick's travel is the smaller half-extent of its laid-out rect.
    p.radius = std::max(1.0f, std::min(area.width(), area.height()) / 2);
    p.centre = fixedInPlace ? UiVec2{(area.xMin + area.xMax) / 2, (area.yMin + area.yMax) / 2} : at;
    // A following stick may be laid out over a wide area; its travel stays a thumb's reach.
    if (!fixedInPlace) p.radius = std::min(p.radius, 90.0f);
    // A second finger on a stick that is already held takes it over.
    std::erase_if(pointers_, [&](auto& e) { return e.second.stick == stick; });
    pointers_[pointer] = p;
}

void InputMapper::pointerDownFree(int pointer, UiVec2 at) {
    if (at.x < canvasRect().width() / 2) return;
    pointers_[pointer] = Pointer{Pointer::Role::CameraDrag, {}, at, at, at, 1};
}

void InputMapper::pointerMove(int pointer, UiVec2 at) {
    if (auto it = pointers_.find(pointer); it != pointers_.end()) it->second.at = at;
}

void InputMapper::pointerUp(int pointer) {
    pointers_.erase(pointer);
}

// Pad deflections are left alone; they last until the next setPad().
void InputMapper::releaseAll() {
    pointers_.clear();
    held_ = {};
    dragTurn_ = {};
}

void InputMapper::endFrame(float dt) {
    UiVec2 moved{};
    bool dragging = false;
    for (auto& [id, p] : pointers_) {
        if (p.role != Pointer::Role::CameraDrag) continue;
        moved = moved + (p.at - p.lastAt);
        // Moved on even when dt is zero, so that movement is dropped and does not appear as a jump
        // in the next frame.
        p.lastAt = p.at;
        dragging = true;
    }
    if (!dragging || dt <= 0) {
        dragTurn_ = {};
        return;
    }
    // At dt = 0.02 full speed is 900 * 0.02 = 18 units, so a drag of 9 units gives 0.5. A finger
    // held still gives 0 and the turning stops.
    dragTurn_ = clampToCircle(moved * (1 / (dt * kDragFullSpeed)));
}

// Opposite keys cancel out, and a diagonal is cut to length 1, about 0.71 on each axis.
UiVec2 InputMapper::keyVector(Action up, Action down, Action left, Action right) const {
    UiVec2 v{(held(right) ? 1.0f : 0.0f) - (held(left) ? 1.0f : 0.0f),
             (held(up) ? 1.0f : 0.0f) - (held(down) ? 1.0f : 0.0f)};
    return clampToCircle(v);
}

UiVec2 InputMapper::touchStick(std::string_view name) const {
    // At most one pointer holds a given stick, because a new press removes the earlier one, so the
    // first match is enough.
    for (auto& [id, p] : pointers_)
        if (p.role == Pointer::Role::OnStick && p.stick == name)
            return clampToCircle((p.at - p.centre) * (1 / p.radius));
    return {};
}

UiVec2 InputMapper::stick(std::string_view name) const {
    UiVec2 sum;
    if (name == kMovementStick)
        sum = keyVector(Action::MoveUp, Action::MoveDown, Action::MoveLeft, Action::MoveRight) +
              touchStick(name) + padLeft_;
    else if (name == kCameraStick)
        sum = keyVector(Action::LookUp, Action::LookDown, Action::LookLeft, Action::LookRight) +
              touchStick(name) + padRight_ + dragTurn_;
    else
        sum = touchStick(name);
    // Clamped again because sources add up: a right key (1, 0) with the pad at (0, 1) would
    // otherwise have length 1.41.
    return clampToCircle(sum);
}

InputMapper::StickView InputMapper::view(std::string_view stickName) const {
    for (auto& [id, p] : pointers_)
        if (p.role == Pointer::Role::OnStick && p.stick == stickName)
            return {true, p.centre, clampToCircle((p.at - p.centre) * (1 / p.radius)), p.radius};
    return {};
}

}  // namespace hs
