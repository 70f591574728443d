#include "match/catch_camera.hpp"

#include <algorithm>
#include <cmath>

#include "match/catch_burst.hpp"
#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

namespace {
constexpr float kEyeHeight = 0.9f;

Vec3 between(Vec3 a, Vec3 b) {
    return (a + b) * 0.5f + Vec3{0, kEyeHeight, 0};
}
}  // namespace

Vec3 CatchCamera::framePosition(Vec3 a, Vec3 b, Vec3 from) {
    const Vec3 mid = between(a, b);
    Vec3 across = Vec3{b.x - a.x, 0, b.z - a.z};
    const float apart = across.length();
    across = apart > 0.01f ? across * (1 / apart) : Vec3{1, 0, 0};
    // Side on to the line between them, on the side the camera already looks from.
    Vec3 side = cross(Vec3::up(), across);
    if (dot(side, from - mid) < 0) side = side * -1;
    // Far enough for both to stand whole in the lower half, under the banners.
    const float back = std::max(6.0f, apart * 1.1f + 4);
    return mid + side * back + Vec3{0, 2.6f + apart * 0.2f, 0};
}

bool CatchCamera::begin() {
    const GameManager* m = GameManager::Instance.get();
    if (!m || !(m->gameOver || m->levelComplete) || !m->once) return false;
    // Online a hider plays the character it created as its match's npc_agent.
    const bool onlineHider =
        ConnectAndJoinRandom::MultiplayerGame && m->thisGameMode == GameManager::gameMode::hide;
    GameObject* own = (onlineHider ? GameManager::npc_agent : GameManager::player).get();
    if (!own) return false;
    GameObject* other = nearestOtherCharacter(*own);
    if (!other || distance(own->transform().position(), other->transform().position()) > within)
        return false;
    a_ = own;
    b_ = other;
    since_ = Time::unscaledTime();
    return true;
}

void CatchCamera::lateUpdate() {
    if (!framing_) framing_ = begin();
    if (!framing_ || !a_ || !b_) return;
    Transform& t = transform();
    const Vec3 a = a_->transform().position(), b = b_->transform().position();
    const Vec3 mid = between(a, b);
    // Walls between stay where they are: what stands between the camera and the characters
    // is drawn see-through, so the camera need not jam against it.
    const Vec3 wanted = framePosition(a, b, t.position());
    const float k = std::clamp(
        static_cast<float>((Time::unscaledTime() - since_) / std::max(0.01f, easeSeconds)), 0.0f,
        1.0f);
    const float eased = k * k * (3 - 2 * k);
    const Vec3 at = t.position() + (wanted - t.position()) * eased;
    t.setPositionAndRotation(at, Quat::lookRotation(mid - at));
    if (auto* camera = gameObject().getComponent<Camera>()) camera->focus = mid;
}

}  // namespace hs
