#pragma once
// The computer opponent's body: its animation, and what happens when it reaches a hiding spot
// or touches the player.
#include "platform/behaviour.hpp"

namespace hs {

class Animator;

class NPC_Agent : public Behaviour {
public:
    Ref<Animator> thisAnimatior;

    void start() override;
    void update() override;
    void onTriggerEnter(GameObject& other) override;
    std::vector<std::string> triggerTags() const override { return {"HidingSpot", "Player"}; }

private:
    void setAnim(const char* parameter, bool value);
    void stopAgent();
};

}  // namespace hs
