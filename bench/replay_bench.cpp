// Replays beside the matches they record: a seeded headless bot match of each world and role
// is played by the game binary, then played back from its replay. Counters: the replay's size
// per minute of match, and how many times faster than real time the match and its replay run
// (a replay must not be slower than playing).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    std::string lastLine;
};

Run run(const std::string& args) {
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen((std::string(HS_GAME_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto end = out.find_last_not_of('\n');
    const auto begin = end == std::string::npos ? std::string::npos : out.rfind('\n', end);
    r.lastLine =
        end == std::string::npos ? "" : out.substr(begin == std::string::npos ? 0 : begin + 1);
    return r;
}

void BM_MatchAndItsReplay(benchmark::State& state) {
    const std::string scene = std::to_string(state.range(0));
    const std::string mode = state.range(1) ? "seek" : "hide";
    const fs::path data = fs::temp_directory_path() / ("hs-replay-bench-" + scene + mode);
    double matchSeconds = 0, replaySeconds = 0, simulated = 0, bytes = 0;
    for (auto _ : state) {
        fs::remove_all(data);
        const Run match = run("--headless --bot --seed 7 --scene " + scene + " --mode " + mode +
                              " --data-dir " + data.string());
        fs::path file;
        for (const auto& entry : fs::directory_iterator(data / "replays")) file = entry.path();
        const Run replay =
            run("--headless --replay " + file.string() + " --data-dir " + data.string());
        if (replay.lastLine != match.lastLine) state.SkipWithError("the replay ended another way");
        matchSeconds = match.seconds;
        replaySeconds = replay.seconds;
        bytes = static_cast<double>(fs::file_size(file));
        // Headless runs simulate 60 frames a second from the scene's start.
        simulated = nlohmann::json::parse(match.lastLine)["frames"].get<double>() / 60;
    }
    fs::remove_all(data);
    state.counters["match_minutes"] = simulated / 60;
    state.counters["replay_bytes_per_minute"] = bytes / (simulated / 60);
    state.counters["match_x_real_time"] = simulated / matchSeconds;
    state.counters["replay_x_real_time"] = simulated / replaySeconds;
}
// jungle and island, hiding and seeking
BENCHMARK(BM_MatchAndItsReplay)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
