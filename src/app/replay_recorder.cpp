#include "app/replay_recorder.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/match_reporter.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"

namespace hs {
namespace {

constexpr std::string_view kExtension = ".hsreplay";

const char* worldName(int scene) {
    return scene == 2 ? "island" : "jungle";
}

// Sortable by name, newest last: the date to the millisecond, then a count for ties.
std::filesystem::path freshName(const std::filesystem::path& dir, const ReplayFile& tape) {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    const std::string stem = fmt::format("{:%Y%m%d-%H%M%S}-{:03d}-{}-{}", fmt::gmtime(now),
                                         ms.count() % 1000, worldName(tape.scene), tape.role);
    std::filesystem::path file = dir / (stem + std::string(kExtension));
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = dir / fmt::format("{}-{}{}", stem, n, kExtension);
    return file;
}

void prune(const std::filesystem::path& dir) {
    const auto files = listReplays(dir);
    std::error_code ec;
    for (std::size_t i = ReplayRecorder::kReplaysKept; i < files.size(); ++i)
        std::filesystem::remove(files[i], ec);
}

}  // namespace

std::vector<std::filesystem::path> listReplays(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == kExtension)
            out.push_back(it->path());
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

void ReplayRecorder::installFor(Engine& engine, std::filesystem::path replaysDir) {
    engine.addSceneBuiltHook([&engine, replaysDir](Scene& scene) {
        if (scene.buildIndex() != 1 && scene.buildIndex() != 2) return;
        // Online matches hang on what the other players do; they are not played back here.
        if (ConnectAndJoinRandom::MultiplayerGame) return;
        scene.create("ReplayRecorder")
            .addComponent<ReplayRecorder>()
            .begin(engine, scene.buildIndex(), replaysDir);
    });
}

void ReplayRecorder::begin(Engine& engine, int scene, std::filesystem::path replaysDir) {
    dir_ = std::move(replaysDir);
    tape_.version = HS_VERSION;
    tape_.scene = scene;
    // The match draws from a stream of its own, so what came before it (menus, ads, earlier
    // matches) does not have to be replayed.
    tape_.seed = Random::draw();
    Random::seed(tape_.seed);
    tape_.start = engine.time();
    tape_.saved = SavedState::current().entries();
    tape_.held = Input::held();
    recording_ = true;
    Input::setObserver(this);
}

long long ReplayRecorder::frameOfInput() const {
    // Between frames, input is read by the next one.
    const long long now = Time::frameCount() - tape_.start.frameCount;
    return Engine::current().inFrame() ? now : now + 1;
}

void ReplayRecorder::onInput(const InputEvent& event) {
    tape_.entries.push_back({frameOfInput(), Engine::current().inFrame(), event});
}

void ReplayRecorder::update() {
    if (!recording_) return;
    const long long frame = Time::frameCount() - tape_.start.frameCount;
    const float seconds = Time::unscaledDeltaTime();
    if (tape_.frameTimes.empty() || tape_.frameTimes.back().seconds != seconds)
        tape_.frameTimes.push_back({frame, seconds});
    if (auto outcome = shownOutcome()) {
        tape_.endFrame = frame;
        tape_.outcome = outcome->dump();
        tape_.role = (*outcome)["role"].get<std::string>();
        finish();
    }
}

void ReplayRecorder::finish() {
    recording_ = false;
    Input::setObserver(nullptr);
    tape_.date =
        fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::chrono::system_clock::now()));
    std::string error;
    if (tape_.write(freshName(dir_, tape_), error))
        prune(dir_);
    else
        log::error("The replay of this match is not kept: " + error);
}

void ReplayRecorder::onDestroy() {
    // A match left before its end is not kept.
    if (recording_) Input::setObserver(nullptr);
    recording_ = false;
}

}  // namespace hs
