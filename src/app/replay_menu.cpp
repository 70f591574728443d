#include "app/replay_menu.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/replay_file.hpp"
#include "app/replay_recorder.hpp"
#include "frontend/gui_replays.hpp"
#include "platform/log.hpp"

extern char** environ;

namespace hs {
namespace {

// "2027-01-02T12:40:05Z" as "2 Jan 12:40", in the player's own time zone.
std::string shownDate(const std::string& iso) {
    std::tm t{};
    if (!strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t)) return iso;
    const std::time_t when = timegm(&t);
    std::tm local{};
    localtime_r(&when, &local);
    return fmt::format("{} {:%b %H:%M}", local.tm_mday, local);
}

std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

std::vector<ReplayListing> listed(const std::filesystem::path& dir) {
    std::vector<ReplayListing> out;
    for (const auto& file : listReplays(dir)) {
        std::string error;
        // Only what this version can play is offered.
        auto tape = ReplayFile::read(file, HS_VERSION, error);
        if (!tape) continue;
        const auto outcome = nlohmann::json::parse(tape->outcome, nullptr, false);
        const bool won = outcome.is_object() && outcome.value("outcome", "") == "win";
        out.push_back({file.string(), tape->scene == 2 ? "Island" : "Jungle",
                       capitalised(tape->role), won ? "Won" : "Lost", shownDate(tape->date)});
    }
    return out;
}

// The player's choice from a list the game made: the file goes to the game's own binary as
// one argument, with no shell between.
void playInProcess(const std::filesystem::path& dataDir, bool headless, const std::string& file) {
    static std::vector<pid_t> children;
    std::erase_if(children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
        log::error("Replay: the game's own program cannot be found (" + ec.message() + ")");
        return;
    }
    std::vector<std::string> args{self, "--replay", file, "--data-dir", dataDir.string()};
    if (headless) args.insert(args.begin() + 1, "--headless");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (int rc = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0) {
        log::error(fmt::format("Replay: {} could not be started ({})", file, std::strerror(rc)));
        return;
    }
    children.push_back(pid);
    log::info("Replay: playing " + file);
}

}  // namespace

void offerReplays(const std::filesystem::path& dataDir, bool headless) {
    const auto dir = dataDir / "replays";
    GUI_Replays::recorded = [dir] { return listed(dir); };
    GUI_Replays::play = [dataDir, headless](const std::string& file) {
        playInProcess(dataDir, headless, file);
    };
}

}  // namespace hs
