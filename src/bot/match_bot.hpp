#pragma once
// A headless player for tests and demos: it moves the "Movement" joystick and presses the
// buttons a person would. Hiding, it walks to a hiding place along the navigation mesh and
// sits down; seeking, it reads the distance meter, heads for the hiding place that matches
// it, keeps contact with the hider until the boo button shows and presses it. In a first
// match it follows the tutorial's arrows and hides where its marker shows. Online it plays
// the role the room gives it: hiders spread over the places farthest from the seeker's start,
// and the seeker goes from hider to hider, nearest first, until it has caught them all.
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"

namespace hs {

class MatchBot : public Behaviour {
public:
    bool pressSkip = false;  // press skip while the opponent hides
    // Test setting: online, the seeker keeps touching (and booing) each hider it has just
    // caught for this long before it goes for the next, as a stubborn player might.
    static inline double retouchSeconds = 0;

    // Learns the scene as a player would see it: the hiding places and the seeker's start.
    void start() override;
    void update() override;

private:
    // Answers the tutorial's arrow, as a new player would; true while one is shown.
    bool answerTutorial();
    void hide();
    // The hiding place the first match's marker stands over, or -1: a new player goes there.
    int markedPlace() const;
    void seek();
    void seekOnline();
    // This client's own character: the match's player offline, the owned copy online.
    GameObject* self() const;
    void touchAgain();
    // This client's copy of the hider character of player `owner`.
    GameObject* caughtCopy(int owner) const;
    // Walks toward `target` along the navigation mesh; true once within `near` metres.
    bool walkTo(Vec3 target, float near);
    void stop();
    void steer(Vec3 direction);
    bool press(const char* handler);
    float displayedDistance() const;

    std::vector<Vec3> hidingPlaces;
    Vec3 opponentSpawn;
    Vec3 seekerSpawn;
    Ref<GameObject> retouch_;  // the hider just caught, while it is touched again
    double retouchUntil_ = 0;
    bool steppingBack_ = false;
    double touchUntil_ = 0;
    std::vector<bool> possible_;  // hiding places the distance meter has not ruled out
    std::vector<Vec3> path_;
    Vec3 pathTarget_;
    double pathTime_ = -1;
    int hidingPlace_ = -1;
    bool seated_ = false;
    Vec3 lastPosition_;
    double lastProgressTime_ = 0;
};

}  // namespace hs
