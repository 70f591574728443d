#pragma once
// A recorded offline match: what it started from (the game version, the scene, the random
// seed, the clock, the saved progress and the input held) and every input fed to it, frame by
// frame. Inputs depend only on these, so playing them back plays the same match.
//
// On disk: the line "hsreplay 1", then a zlib stream of text lines: a JSON header, then one
// line per event ("b FRAME ..." fed before the frame, "i FRAME ..." inside it, where the bot
// feeds), "d FRAME BITS" where the frame time changes, and "e FRAME" where the match was decided.
// Frames count from the match's first; each line's frame, and a stick's position, is written
// as the step from the line before.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.hpp"
#include "platform/saved_state.hpp"
#include "platform/time.hpp"

namespace hs {

struct ReplayFile {
    struct Entry {
        long long frame = 0;
        bool inFrame = false;
        InputEvent event;
    };
    struct FrameTime {
        long long frame = 0;  // from this frame on, until the next change
        float seconds = 0;
    };

    std::string version;  // the game's version that recorded it
    int scene = 0;        // build index
    std::string role;     // "hide" or "seek"
    std::string date;     // UTC, ISO 8601
    std::string outcome;  // the outcome line the match printed
    std::uint64_t seed = 0;
    TimeState start;
    std::map<std::string, SavedState::Value, std::less<>> saved;
    HeldInput held;
    std::vector<FrameTime> frameTimes;
    std::vector<Entry> entries;
    long long endFrame = 0;

    // Written whole to a temporary file beside `file`, then renamed over it.
    bool write(const std::filesystem::path& file, std::string& error) const;
    // nullopt with `error` saying what is wrong: not a replay, damaged or truncated, or of
    // another version of the game (checked before anything else is trusted).
    static std::optional<ReplayFile> read(const std::filesystem::path& file,
                                          const std::string& gameVersion, std::string& error);
};

}  // namespace hs
