#pragma once
// Plays named interface animations (a pulsing button, a banner flying in). Each clip says
// whether it runs on real time, so that pause and end-of-round panels still move while game
// time stands still.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviour.hpp"

namespace hs {

struct AnimationClip {
    std::string name;
    float duration = 1;  // seconds
    bool loop = false;
    bool realTime = true;
    // Sets the pose for a point of the clip, 0 at its start and 1 at its end. It may play or
    // stop clips of its player.
    std::function<void(float t01)> apply;
};

class AnimationPlayer : public Behaviour {
public:
    // Replaces a clip of the same name.
    void addClip(AnimationClip clip);
    // Starts the clip from its beginning; an unknown name is logged (once) and ignored.
    bool play(std::string_view name);
    // Leaves the pose where it is.
    void stop();
    bool isPlaying() const { return current_ >= 0; }
    bool isPlaying(std::string_view name) const;
    // Name of the playing clip, or empty.
    std::string_view currentClip() const;

    void update() override;

private:
    int indexOf(std::string_view name) const;  // -1 when unknown
    void pose(int clip, float t01) const;

    std::vector<AnimationClip> clips_;
    int current_ = -1;
    float elapsed_ = 0;
};

}  // namespace hs
