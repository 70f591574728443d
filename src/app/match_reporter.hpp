#pragma once
// Automation output of a headless or bot match: one line per phase change ("hiding", "seeking",
// "won", "lost") and, once the match is decided and its panel shown, one JSON line with the
// outcome; in a friends' room, each new "Hiders Left: N". Added to every gameplay scene of an
// automated run.
#include <functional>
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class MatchReporter : public Behaviour {
public:
    std::function<void()> onDecided;  // after the JSON line is printed

    void update() override;

private:
    void phase(const char* name);

    std::string phase_;
    std::string hidersLeft_;
    bool reported_ = false;
};

}  // namespace hs
