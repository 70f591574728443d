#pragma once
// One run of the game: configuration, saved progress, the engine and its frame loop.
#include "app/options.hpp"

namespace hs {

// Exit codes: 0 normal end, 1 internal error, 2 bad arguments or input files.
int runGame(const Options& options);

}  // namespace hs
