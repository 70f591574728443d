#pragma once
// Automation output of a headless or bot match: one line per phase change ("hiding", "seeking",
// "won", "lost") and, once the match is decided and its panel shown, one JSON line with the
// outcome; in a friends' room, each new "Hiders Left: N". Added to every gameplay scene of an
// automated run.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/behaviour.hpp"

namespace hs {

// The outcome of the active scene's match once it is decided and its panel fully shown.
std::optional<nlohmann::json> shownOutcome();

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
