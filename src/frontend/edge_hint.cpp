#include "frontend/edge_hint.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

const ScreenFields& EdgeHint::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("left", &EdgeHint::left);
        f("right", &EdgeHint::right);
    });
    return fields;
}

int EdgeHint::side(Vec3 eye, Vec3 forward, Vec3 point, float inViewAngle) {
    const Vec3 ahead = Vec3{forward.x, 0, forward.z}.normalized();
    const Vec3 to = Vec3{point.x - eye.x, 0, point.z - eye.z}.normalized();
    if (ahead == Vec3{} || to == Vec3{}) return 0;
    const float cosine = std::clamp(dot(ahead, to), -1.0f, 1.0f);
    if (std::acos(cosine) * kRad2Deg <= inViewAngle) return 0;
    // Right, with y up and z ahead, is up x ahead: the point is right of the view when
    // ahead x point points up.
    return cross(ahead, to).y > 0 ? 1 : -1;
}

void EdgeHint::lateUpdate() {
    int where = 0;
    if (target)
        if (GameObject* camera = findWithTag("MainCamera")) {
            const Transform& t = camera->transform();
            where = side(t.position(), t.rotation() * Vec3{0, 0, 1}, *target, inViewAngle);
        }
    auto show = [](const Ref<GameObject>& o, bool on) {
        if (o && o->activeSelf() != on) o->setActive(on);
    };
    show(left, where < 0);
    show(right, where > 0);
}

}  // namespace hs
