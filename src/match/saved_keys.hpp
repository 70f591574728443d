#pragma once
// Every key of the saved state the game reads or writes: its name, its kind and what a reader
// sees before it was ever written. Game code goes through these, never through a spelled-out
// name, so each key is spelled once (and --dump-saved shows these names). The layer check
// refuses a literal key passed to the store anywhere else.
#include <string>
#include <string_view>
#include <vector>

#include "platform/saved_state.hpp"

namespace hs {

// name, kind (Int or Text), default
#define HS_SAVED_KEYS(X)            \
    X(Coins, Int, 0)                \
    X(GamesPlayed, Int, 0)          \
    X(GamesWon, Int, 0)             \
    X(GamesLost, Int, 0)            \
    X(SelectedCharacter, Int, 0)    \
    X(GameMode, Int, 0)             \
    X(Env, Int, 0)                  \
    X(Controls, Int, 0)             \
    X(Demo, Int, 0)                 \
    X(Avatar, Int, 0)               \
    X(LoginFB, Int, 0)              \
    X(FacebookLogin, Int, 0)        \
    X(BooCounter, Int, 0)           \
    X(Player_Left, Int, 0)          \
    X(RoomCreated, Int, 0)          \
    X(TotalPlayersCount, Int, 0)    \
    X(BreakFromCode, Int, 0)        \
    X(Notification_Counter, Int, 0) \
    X(SoundStatus, Text, "")        \
    X(PlayerName, Text, "")         \
    X(PlayerID, Text, "")           \
    X(LeaderboardID, Text, "")      \
    X(LobbyName, Text, "")

struct SavedInt {
    std::string_view name;
    int fallback = 0;

    int get(const SavedState& s = SavedState::current()) const {
        return s.hasKey(name) ? s.getInt(name) : fallback;
    }
    void set(int value, SavedState& s = SavedState::current()) const { s.setInt(name, value); }
    // Stops at the int's limits (balances).
    void add(int amount, SavedState& s = SavedState::current()) const {
        if (!s.hasKey(name)) s.setInt(name, fallback);
        s.addInt(name, amount);
    }
    bool saved(const SavedState& s = SavedState::current()) const { return s.hasKey(name); }
};

struct SavedText {
    std::string_view name;
    std::string_view fallback;

    std::string get(const SavedState& s = SavedState::current()) const {
        return s.hasKey(name) ? s.getString(name) : std::string(fallback);
    }
    void set(std::string_view value, SavedState& s = SavedState::current()) const {
        s.setString(name, value);
    }
    bool saved(const SavedState& s = SavedState::current()) const { return s.hasKey(name); }
};

namespace keys {

using Int = SavedInt;
using Text = SavedText;
#define HS_SAVED_KEY_CONSTANT(name, kind, fallback) inline constexpr kind name{#name, fallback};
HS_SAVED_KEYS(HS_SAVED_KEY_CONSTANT)
#undef HS_SAVED_KEY_CONSTANT

// Families of keys, one per character (by carousel index) or per model (1 .. 6).
// Bought characters: "Boy_1", "Girl_1", "Boy_2", "Girl_2", "Boy_3", "Girl_3"; 1 once bought.
SavedInt ownership(int carouselIndex);
// A model's chosen skin, 1 .. 3: "Char01ShirtColor" ...
SavedInt skin(int model);

}  // namespace keys

// The whole table, families included, for tests and tools.
struct SavedKeyInfo {
    std::string name;
    bool text = false;
    std::string fallback;  // as text
};
std::vector<SavedKeyInfo> savedKeyTable();

}  // namespace hs
