#pragma once
// Hands the recent matches screen the replays kept in the data directory, and plays one in a
// process of its own: a window of its own, or headless, like the run that asks.
#include <filesystem>

namespace hs {

void offerReplays(const std::filesystem::path& dataDir, bool headless);

}  // namespace hs
