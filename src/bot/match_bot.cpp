#include "bot/match_bot.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "characters/player_movement.hpp"
#include "frontend/hiding_spot_marker.hpp"
#include "frontend/tutorial.hpp"
#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_query.hpp"

namespace hs {

namespace {
bool online() {
    return ConnectAndJoinRandom::MultiplayerGame;
}
Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}
constexpr double kRepathSeconds = 0.5;
}  // namespace

// Positions are copied once. The order of hidingPlaces must not change afterwards, because
// hidingPlace_ and possible_ refer to places by index.
void MatchBot::start() {
    for (GameObject* spot : findGameObjectsWithTag("HidingSpot"))
        hidingPlaces.push_back(spot->transform().position());
    if (GameObject* spawn = find("NPCSpawnPoint")) opponentSpawn = spawn->transform().position();
    if (GameObject* spawn = find("PlayerSpawnPoint")) seekerSpawn = spawn->transform().position();
}

// Online, several characters carry these tags, so the one whose network identity belongs to this
// client is taken. The result may be null, which update checks before hide or seek uses it.
GameObject* MatchBot::self() const {
    if (!online()) return GameManager::player.get();
    for (const char* tag : {"Player", "NPC"})
        for (GameObject* o : findGameObjectsWithTag(tag))
            if (auto* id = o->getComponent<NetworkIdentity>(); id && id->isMine()) return o;
    return nullptr;
}

void MatchBot::update() {
    if (answerTutorial()) return;
    GameManager* m = GameManager::Instance.get();
    if (!m || m->once || !self()) {
        // The stick is centred so that the character does not keep walking on the last direction
        // it was given.
        stop();
        return;
    }
    if (m->thisGameMode == GameManager::gameMode::hide)
        hide();
    else
        seek();
}

// Returns true when the tutorial has used up this update, so that the match logic does not set the
// stick against it.
bool MatchBot::answerTutorial() {
    Tutorial* tutorial = Tutorial::Instance.get();
    const TutorialArrow arrow = tutorial ? tutorial->shownArrow() : TutorialArrow::None;
    // A new player does what the arrow points at: move, look around, press hide.
    Input::setJoystick("CameraMovement", arrow == TutorialArrow::LookAround ? 0.5f : 0, 0);
    switch (arrow) {
        case TutorialArrow::Movement:
            Input::setJoystick("Movement", 0, 1);
            return true;
        case TutorialArrow::LookAround:
            return true;
        case TutorialArrow::HideButton:
            press("GameManager.SitStandButton");
            return true;
        case TutorialArrow::None:
            return false;
    }
    return false;
}

void MatchBot::hide() {
    GameManager* m = GameManager::Instance.get();
    // The tutorial's hide step presses the same sit button: a bot seated at its place sits
    // down again, one that sat down on the way stands up and walks on.
    if (seated_ != m->sit) {
        press("GameManager.SitStandButton");
        return;
    }
    if (seated_ || hidingPlaces.empty()) return;
    if (hidingPlace_ < 0) hidingPlace_ = markedPlace();
    if (hidingPlace_ < 0) {
        // The places farthest from where the seeker starts; online each hider takes its own.
        const Vec3 seeker = online() ? seekerSpawn : opponentSpawn;
        std::vector<std::size_t> order(hidingPlaces.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return distance(hidingPlaces[a], seeker) > distance(hidingPlaces[b], seeker);
        });
        const int actor = MultiplayerClient::current().localActorNumber();
        const std::size_t pick = online() ? static_cast<std::size_t>(std::max(0, actor - 2)) : 0;
        hidingPlace_ = static_cast<int>(order[pick % order.size()]);
    }
    if (!walkTo(hidingPlaces[static_cast<std::size_t>(hidingPlace_)], 0.6f)) return;
    stop();
    seated_ = press("GameManager.SitStandButton");
}

int MatchBot::markedPlace() const {
    const Tutorial* tutorial = Tutorial::Instance.get();
    const auto* marker =
        tutorial ? tutorial->gameObject().getComponent<HidingSpotMarker>() : nullptr;
    if (!marker || !marker->chosen()) return -1;
    const Vec3 at = marker->chosen()->transform().position();
    for (std::size_t i = 0; i < hidingPlaces.size(); ++i)
        if (distance(hidingPlaces[i], at) < 0.01f) return static_cast<int>(i);
    return -1;
}

void MatchBot::seek() {
    if (!GameManager::gameStart) {
        stop();
        if (pressSkip) press("GameManager.SkipButton");
        return;
    }
    if (online()) return seekOnline();
    GameManager* m = GameManager::Instance.get();
    // The opponent has been touched: stand still and press once the filler is full.
    if (GameManager::foundNPC) {
        stop();
        if (m->booFiller && m->booFiller->fillAmount() >= 1) press("GameManager.BooButton");
        return;
    }
    // Go where the distance meter says the hider may be; once there, walk into it.
    if (GameManager::npc_agent && hidingPlace_ >= 0 &&
        distance(self()->transform().position(),
                 hidingPlaces[static_cast<std::size_t>(hidingPlace_)]) < 4) {
        // Within 4 of the guessed place the bot stops relying on the guess and heads for the
        // opponent itself.
        walkTo(GameManager::npc_agent->transform().position(), 0.2f);
        return;
    }
    // The hider stays put once the seeking phase runs, so every reading of the distance
    // meter rules out the places at another distance; head for the nearest one left.
    const Vec3 me = self()->transform().position();
    const float told = displayedDistance();
    if (possible_.size() != hidingPlaces.size()) possible_.assign(hidingPlaces.size(), true);
    // With a reading of 12, a place 15 away is off by 3 and ruled out, while one 13.5 away stays.
    // The margin of 2 allows for a reading that does not match exactly. A reading of 0 counts as
    // none.
    if (told > 0)
        for (std::size_t i = 0; i < hidingPlaces.size(); ++i)
            if (std::fabs(distance(me, hidingPlaces[i]) - told) > 2.0f) possible_[i] = false;
    // If the readings have ruled out every place, start again with all of them, or there would be
    // nowhere left to go.
    if (std::find(possible_.begin(), possible_.end(), true) == possible_.end())
        possible_.assign(hidingPlaces.size(), true);
    float nearest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < hidingPlaces.size(); ++i)
        if (possible_[i] && distance(me, hidingPlaces[i]) < nearest) {
            nearest = distance(me, hidingPlaces[i]);
            hidingPlace_ = static_cast<int>(i);
        }
    if (hidingPlace_ >= 0) walkTo(hidingPlaces[static_cast<std::size_t>(hidingPlace_)], 0.5f);
}

void MatchBot::seekOnline() {
    GameManager* m = GameManager::Instance.get();
    if (GameManager::foundNPC) {
        stop();
        if (m->booFiller && m->booFiller->fillAmount() >= 1 && press("GameManager.BooButton") &&
            retouchSeconds > 0) {
            retouch_ = caughtCopy(PlayerMovement::NPC_Id);
            retouchUntil_ = Time::time() + retouchSeconds;
            steppingBack_ = true;
        }
        return;
    }
    if (retouch_ && Time::time() < retouchUntil_) return touchAgain();
    // A caught hider is out, as its look tells; the seeker goes for the nearest one left.
    const Vec3 me = self()->transform().position();
    GameObject* nearest = nullptr;
    for (const Ref<GameObject>& hider : m->All_Npc_Agents) {
        auto* movement = hider ? hider->getComponent<PlayerMovement>() : nullptr;
        if (!movement || movement->out) continue;
        if (!nearest || distance(me, hider->transform().position()) <
                            distance(me, nearest->transform().position()))
            nearest = hider.get();
    }
    if (nearest)
        walkTo(nearest->transform().position(), 0.2f);
    else
        stop();
}

void MatchBot::touchAgain() {
    // A new contact is a new find: step back a few metres, then walk into the hider again
    // and stay long enough for the boo meter to fill, were it to count.
    const Vec3 me = self()->transform().position();
    const Vec3 at = retouch_->transform().position();
    const double now = Time::time();
    if (!steppingBack_) {
        walkTo(at, 0.2f);
        if (now > touchUntil_) steppingBack_ = true;
        return;
    }
    const Vec3 away = at + flat(me - at).normalized() * 4;
    if (walkTo(away, 0.5f) || distance(flat(me), flat(at)) > 3.5f) {
        steppingBack_ = false;
        touchUntil_ = now + 3;
    }
}

GameObject* MatchBot::caughtCopy(int owner) const {
    for (GameObject* o : findGameObjectsWithTag("NPC"))
        if (auto* id = o->getComponent<NetworkIdentity>(); id && id->ownerActor == owner) return o;
    return nullptr;
}

float MatchBot::displayedDistance() const {
    GameManager* m = GameManager::Instance.get();
    if (!m || !m->distanceLabel) return 0;
    // strtof reads the leading number and ignores what follows, so "12.5 m" gives 12.5. Text that
    // does not start with a number gives 0, which seek takes as no reading.
    return std::strtof(m->distanceLabel->text.c_str(), nullptr);
}

// Moves one update's worth towards the target and returns true once within `near` of it, measured
// on the ground so that a height difference does not count. On arrival the stick is left as it
// was; the caller stops if it wants to.
bool MatchBot::walkTo(Vec3 target, float near) {
    const Vec3 me = self()->transform().position();
    if (distance(flat(me), flat(target)) <= near) return true;
    Navigation* nav = Navigation::current();
    const double now = Time::time();
    // A path is looked for again when it is half a second old or the target has moved by more than
    // 0.1, not on each update. While path_ is empty, the bot heads straight for the target.
    if (nav && nav->navMesh() &&
        (now - pathTime_ > kRepathSeconds || distance(pathTarget_, target) > 0.1f)) {
        path_ = nav->navMesh()->findPath(me, target);
        pathTarget_ = target;
        pathTime_ = now;
    }
    // The next corner not yet reached; the first one is where the path starts, on the mesh.
    Vec3 next = target;
    for (std::size_t i = 1; i < path_.size(); ++i)
        if (distance(flat(path_[i]), flat(me)) > 0.4f) {
            next = path_[i];
            break;
        }
    Vec3 direction = next - me;
    // Stuck against something for a second: sidestep.
    if (distance(me, lastPosition_) > 0.5f) {
        lastPosition_ = me;
        lastProgressTime_ = now;
    } else if (now - lastProgressTime_ > 1.0) {
        // Sideways to the wanted direction, with a little of it kept. This lasts from 1.0 to 1.6
        // seconds without progress; then the timer restarts and the bot tries the straight way for
        // another second.
        direction = cross(Vec3::up(), direction) + direction * 0.3f;
        if (now - lastProgressTime_ > 1.6) lastProgressTime_ = now;
    }
    steer(direction);
    return false;
}

void MatchBot::steer(Vec3 direction) {
    Camera* camera = Camera::main();
    direction = flat(direction);
    if (!camera || direction.lengthSquared() < 1e-6f) return stop();
    // The character walks along camera-forward × v + camera-right × h.
    Vec3 f = flat(camera->transform().forward()), r = flat(camera->transform().right());
    // Looking up or down shortens the flattened forward vector, so the dot product is divided by
    // its squared length to get the true share. A camera looking straight down has no usable
    // forward, and the share is 0.
    float v = f.lengthSquared() > 1e-6f ? dot(direction, f) / f.lengthSquared() : 0;
    float h = r.lengthSquared() > 1e-6f ? dot(direction, r) / r.lengthSquared() : 0;
    float scale = std::max(std::fabs(h), std::fabs(v));
    if (scale < 1e-6f) return stop();
    // The larger axis goes to full deflection and the ratio is kept: h 3 and v -6 become 0.5 and
    // -1. The distance to the target therefore does not affect the deflection.
    Input::setJoystick("Movement", h / scale, v / scale);
}

void MatchBot::stop() {
    Input::setJoystick("Movement", 0, 0);
}

bool MatchBot::press(const char* handler) {
    return pressHandler(handler).pressed;
}

}  // namespace hs
