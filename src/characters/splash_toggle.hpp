#pragma once
// Shows a splash effect for a while when its button goes down; presses while it shows are
// ignored.
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class SplashToggle : public Behaviour {
public:
    float splashFlag = 0;  // 1 while the effect shows

    void start() override;
    void update() override;

    Sequence TriggerSplash();

protected:
    SplashToggle(std::string button, float seconds)
        : button_(std::move(button)), seconds_(seconds) {}
    virtual GameObject* effect() const = 0;

private:
    void show(bool on);

    std::string button_;
    float seconds_;
};

}  // namespace hs
