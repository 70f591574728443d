#pragma once
// The signed-in player as online play and the match controller see it: its status in the cloud
// database and its name and id. The social layer installs these while its cloud handler lives;
// without it (or before a sign-in) they do nothing and report nobody.
#include <functional>
#include <optional>
#include <string>

namespace hs {

struct SignedInPlayer {
    std::string name;
    std::string id;  // the social network's user id
};

struct PlayerStatus {
    // Sets the player's own copy of the status, then writes it ("Online", "Playing").
    static inline std::function<void(const std::string&)> mark;
    // Writes a status and leaves the player's own copy as it was.
    static inline std::function<void(const std::string&)> write;
    static inline std::function<std::optional<SignedInPlayer>()> signedIn;
};

}  // namespace hs
