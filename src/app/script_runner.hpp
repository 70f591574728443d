#pragma once
// Automation scripts: JSON Lines, one step a line, run in order as simulated time passes.
//   {"wait": 1.5}  {"frames": 10}  {"press": "PlayGameButton"}  {"press": "Class.Handler"}
//   (a press of a bound button that is hidden or covered for now waits, at most 60 s of
//   unscaled time, until a player could press it)
//   {"joystick": "Movement", "h": 1, "v": 0}  {"key": "Escape"}
//   {"type": "RoomNameInput", "text": "abc"}  {"focus": false}  {"quit": true}
//   {"scene": "Scene01"}: waits until that scene is active, at most 60 s of unscaled time
//   {"decided": true}: waits until the match's outcome is reported (its end panel is shown);
//   fails if the match's scene ends first
//   {"until": "FriendStatus", "text": "Online"}: waits until that shown label (or input field;
//   "Parent/Name" picks one by its parent's name) reads the text; fails after 60 s
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hs {

class Engine;

class ScriptRunner {
public:
    struct Wait {
        double seconds;
    };
    struct Frames {
        long long count;
    };
    struct Press {
        std::string handler;
    };
    struct Joystick {
        std::string name;
        float h, v;
    };
    struct Key {
        std::string name;
    };
    struct Type {
        std::string field, text;
    };
    struct Focus {
        bool focused;
    };
    struct Quit {};
    struct SceneActive {
        std::string name;
    };
    struct Decided {};
    struct Until {
        std::string widget, text;
    };
    using Step = std::variant<Wait, Frames, Press, Joystick, Key, Type, Focus, Quit, SceneActive,
                              Decided, Until>;

    // Reads and checks every line up front, so a broken script fails before the game runs.
    static std::optional<ScriptRunner> load(const std::filesystem::path& file, std::string& error);
    static std::optional<Step> parseStep(const std::string& line, std::string& error);

    enum class Status { Running, Finished, Failed };
    // Applies the steps that are due, before the engine runs its next frame; `matchDecided`
    // tells whether the running match has reported its outcome.
    Status beforeFrame(Engine& engine, bool matchDecided);
    const std::string& error() const { return error_; }

private:
    bool apply(const Step& step, Engine& engine);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    double waitUntil_ = -1;  // simulated real time
    long long framesUntil_ = -1;
    std::string sceneUntil_;
    std::optional<std::string> pressUntil_;  // a press waiting for its button to be pressable
    double pressDeadline_ = 0;               // unscaled seconds, as for a scene
    bool untilDecided_ = false;
    std::string decidedScene_;  // the scene of the match being waited for
    double sceneDeadline_ = 0;  // unscaled seconds: simulated headless, real in a window
    std::optional<Until> textUntil_;
    double textDeadline_ = 0;  // wall-clock seconds: other processes set the text
    std::string error_;
};

}  // namespace hs
