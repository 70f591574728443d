#pragma once
// What an automated run adds to every gameplay scene it loads: the match reporter and,
// with --bot, the bot that plays the player's side; playing a replay, the replay's feeder
// where the bot would stand.
#include "app/options.hpp"

namespace hs {

class Engine;
class ReplayPlayer;

struct MatchAutomation {
    bool decided = false;  // a match has been decided and reported since the last look
};

void installMatchAutomation(Engine& engine, const Options& options, MatchAutomation& state,
                            ReplayPlayer* replay = nullptr);

}  // namespace hs
