#pragma once
// Shared motion of FadePanel and SlidePanel: a value between 0 (out of view) and 1 (in view)
// that moves at a constant speed towards the end last asked for. It runs on real time, because
// panels animate while game time stands still (pause and end-of-round panels). A switched-off
// object does not animate; it resumes where it was when switched on again.
//
// One modal panel is on screen at a time: a modal asked to show while another is in view
// waits, and shows once that one is asked to go (in the order they were asked for); one that
// hides as the next shows is replaced by it.
#include "platform/behaviour.hpp"

namespace hs {

class Button;

class PanelAnimation : public Behaviour {
public:
    explicit PanelAnimation(float initial);
    ~PanelAnimation() override;
    PanelAnimation(const PanelAnimation&) = delete;
    PanelAnimation& operator=(const PanelAnimation&) = delete;

    float duration = 0.25f;  // seconds for a full 0 to 1 run
    // A modal panel (a dialog, a pause or end-of-match panel), while shown, dims everything
    // drawn under it, catches the pointer over the whole screen, and nothing from outside it
    // draws over it.
    bool modal = false;
    // What the back key presses while this modal panel is the top one (its Back, Cancel or
    // No); null: the key does nothing while it is on top.
    Button* backButton = nullptr;

    void playForward();
    void playReverse() {
        target_ = 0;
        waiting_ = false;
    }
    bool isAnimating() const { return value_ != target_; }
    // Asked to show, waiting for another modal panel to go.
    bool isWaiting() const { return waiting_; }
    // A modal panel in view or coming into view; false for one that waits or is leaving.
    bool modalInView() const;
    // Shows the modal panel that has waited longest once no other modal is in view; the
    // engine calls it every frame.
    static void releaseWaiting();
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
    bool waiting_ = false;
    long long askedAt_ = 0;  // order of asking, for the waiting ones
};

}  // namespace hs
