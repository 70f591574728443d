#pragma once
// Shared motion of FadePanel and SlidePanel: a value between 0 (out of view) and 1 (in view)
// that moves at a constant speed towards the end last asked for. It runs on real time, because
// panels animate while game time stands still (pause and end-of-round panels). A switched-off
// object does not animate; it resumes where it was when switched on again.
#include "platform/behaviour.hpp"

namespace hs {

class PanelAnimation : public Behaviour {
public:
    explicit PanelAnimation(float initial) : value_(initial), target_(initial) {}

    float duration = 0.25f;  // seconds for a full 0 to 1 run
    // A modal panel (a dialog, a pause or end-of-match panel), while shown, dims everything
    // drawn under it, catches the pointer over the whole screen, and nothing from outside it
    // draws over it.
    bool modal = false;

    void playForward() {
        target_ = 1;
        playedForward();
    }
    void playReverse() { target_ = 0; }
    bool isAnimating() const { return value_ != target_; }
    bool isFullyShown() const { return value_ == 1 && !isAnimating(); }
    // How far in view it is now: 0 out of view (faded out, slid away) to 1 in view.
    float shownAmount() const { return value_; }

    void update() override;

protected:
    float value() const { return value_; }
    // Jumps there and stops any animation.
    void jumpTo(float value);
    virtual void valueChanged() {}
    virtual void playedForward() {}

private:
    float value_;
    float target_;
};

}  // namespace hs
