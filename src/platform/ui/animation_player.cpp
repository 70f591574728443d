/*
 * Plays at most one clip at a time per player: each update turns the elapsed time into a point
 * from 0 to 1 and hands it to the clip's own function. play() poses the start at once, without
 * waiting for an update, and current_ is -1 while nothing plays. Clips are replaced in place or
 * appended, so an index into clips_ keeps meaning the same name.
 */
#include "platform/ui/animation_player.hpp"

#include <cmath>

#include "platform/log.hpp"
#include "platform/time.hpp"

namespace hs {

int AnimationPlayer::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].name == name) return static_cast<int>(i);
    return -1;
}

void AnimationPlayer::addClip(AnimationClip clip) {
    if (int i = indexOf(clip.name); i >= 0)
        clips_[i] = std::move(clip);
    else
        clips_.push_back(std::move(clip));
}

bool AnimationPlayer::play(std::string_view clipName) {
    int i = indexOf(clipName);
    if (i < 0) {
        std::string clip(clipName);
        log::errorOnce("AnimationPlayer " + name() + " " + clip,
                       "AnimationPlayer on \"" + name() + "\" has no clip \"" + clip + "\"");
        return false;
    }
    current_ = i;
    elapsed_ = 0;
    pose(i, 0);
    return true;
}

void AnimationPlayer::stop() {
    current_ = -1;
}

bool AnimationPlayer::isPlaying(std::string_view clipName) const {
    return current_ >= 0 && clips_[current_].name == clipName;
}

std::string_view AnimationPlayer::currentClip() const {
    return current_ >= 0 ? std::string_view(clips_[current_].name) : std::string_view();
}

void AnimationPlayer::pose(int clip, float t01) const {
    if (clips_[clip].apply) clips_[clip].apply(t01);
}

void AnimationPlayer::update() {
    if (current_ < 0) return;
    const int clip = current_;
    const AnimationClip& c = clips_[clip];
    elapsed_ += c.realTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    if (c.loop && c.duration > 0) {
        // Keeps the remainder, so a 1 s loop that reaches 1.25 s goes on at 0.25. A loop of
        // duration 0 skips this branch and ends like any other clip.
        elapsed_ = std::fmod(elapsed_, c.duration);
        pose(clip, elapsed_ / c.duration);
    } else if (elapsed_ >= c.duration) {
        // Finished before posing, so that the last pose may start the next clip.
        current_ = -1;
        pose(clip, 1);
    } else {
        pose(clip, elapsed_ / c.duration);
    }
}

}  // namespace hs
