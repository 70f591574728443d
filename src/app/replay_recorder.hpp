#pragma once
// Records every offline match into the data directory's replays/ folder: at the scene's build
// it reseeds the random source with a seed of the match's own and notes what the match starts
// from; then it keeps every input fed until the match is decided, and writes the file. The
// newest kReplaysKept files are kept.
#include <filesystem>

#include "app/replay_file.hpp"
#include "platform/behaviour.hpp"
#include "platform/input.hpp"

namespace hs {

class Engine;

class ReplayRecorder : public Behaviour, public InputObserver {
public:
    static constexpr int kReplaysKept = 20;

    // Adds a recorder to every offline match scene `engine` builds from now on.
    static void installFor(Engine& engine, std::filesystem::path replaysDir);

    void update() override;
    void onDestroy() override;
    void onInput(const InputEvent& event) override;

private:
    void begin(Engine& engine, int scene, std::filesystem::path replaysDir);
    void finish();
    long long frameOfInput() const;

    ReplayFile tape_;
    std::filesystem::path dir_;
    bool recording_ = false;
};

// The replay files of `dir`, newest first.
std::vector<std::filesystem::path> listReplays(const std::filesystem::path& dir);

}  // namespace hs
