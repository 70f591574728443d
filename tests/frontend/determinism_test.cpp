// A seeded headless run from the main menu into a whole bot match plays the same however
// busy the machine is: background scene loads and every wait on the unscaled clock follow the
// simulated clock, not the worker threads or the wall clock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "app/run_game.hpp"

namespace hs::test {
namespace {

// Processes that keep every core busy for at most `seconds`, ended when this goes.
class BusyMachine {
public:
    BusyMachine(int processes, int seconds) {
        for (int i = 0; i < processes; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
                unsigned long spin = 0;
                while (std::chrono::steady_clock::now() < end) asm volatile("" : "+r"(spin));
                _exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyMachine() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::vector<pid_t> pids_;
};

struct Outcome {
    int exitCode = -1;
    std::string outcomeLine, saved, err;
};

// Menu, a character of its own, the island, play offline, and the bot's match to its end.
Outcome playFromTheMenu(const std::string& name, const std::string& wrapper = "") {
    auto dir = scratchDir(name);
    writeFile(dir / "script.jsonl", R"({"wait": 4.5}
{"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
{"press": "SelectEnv02"}
{"press": "PlayOffline"}
{"scene": "Scene02"}
{"decided": true}
{"wait": 1}
)");
    GameRun run = runGame(
        {"--headless", "--bot", "--mode", "seek", "--seed", "11", "--data-dir",
         (dir / "data").string(), "--script", (dir / "script.jsonl").string(), "--dump-saved"},
        dir, wrapper);
    Outcome out{run.exitCode, "", run.lastLine(), run.err};
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (run.out.find("\"outcome\":", at) < end) out.outcomeLine = run.out.substr(at, end - at);
    return out;
}

TEST(Determinism, ASeededRunFromTheMenuEndsTheSameOnAnIdleAndABusyMachine) {
    const Outcome first = playFromTheMenu("determinism-1");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_FALSE(first.outcomeLine.empty()) << "the match was decided";
    ASSERT_NE(first.saved.find("\"GamesPlayed\""), std::string::npos) << first.saved;
    const Outcome second = playFromTheMenu("determinism-2");
    Outcome busy;
    {
        // The game at the lowest priority beside them, so its worker threads wait their turn.
        BusyMachine load(4, 100);
        busy = playFromTheMenu("determinism-busy", "nice -n 19");
    }
    for (const Outcome* other : {&second, static_cast<const Outcome*>(&busy)}) {
        ASSERT_EQ(other->exitCode, 0) << other->err;
        EXPECT_EQ(other->outcomeLine, first.outcomeLine);
        EXPECT_EQ(other->saved, first.saved);
    }
}

}  // namespace
}  // namespace hs::test
