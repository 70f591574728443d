#pragma once
// Real processes for the end-to-end tests of online play: one room server on a free port and
// headless game clients, each with its own data directory, run side by side.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/saved_state.hpp"
#include "support/process.hpp"

namespace hs::test {

// `binary` with `args`, run as is or inside network namespace `ns`.
inline std::pair<std::string, std::vector<std::string>> inNamespace(const std::string& ns,
                                                                    const std::string& binary,
                                                                    std::vector<std::string> args) {
    if (ns.empty()) return {binary, std::move(args)};
    std::vector<std::string> wrapped{"netns", "exec", ns, binary};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return {"ip", std::move(wrapped)};
}

// The room server on a free port (or on `bind` and `port` inside namespace `ns`); `address`
// is what it printed as its relay's HOST:PORT.
class Server {
public:
    explicit Server(const std::filesystem::path& dir, const std::string& ns = "",
                    const std::string& bind = "", const std::string& port = "0")
        : Server(dir, inNamespace(ns, HS_SERVER_BINARY, serverArgs(dir, bind, port))) {}
    Server(const std::filesystem::path& dir,
           const std::pair<std::string, std::vector<std::string>>& command)
        : process_(command.first, command.second, dir, "server") {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && process_.running()) {
            const std::string out = process_.out();
            auto at = out.find("listening relay=");
            auto eol = at == std::string::npos ? at : out.find('\n', at);
            if (eol != std::string::npos) {
                const std::string line = out.substr(at, eol - at);
                address = field(line, "relay=");
                if (std::string web = field(line, "http="); !web.empty()) http = "http://" + web;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string address;
    std::string http;  // "http://HOST:PORT" of the web services
    Process& process() { return process_; }

private:
    // The value after `key` up to the next blank in the ready line.
    static std::string field(const std::string& line, const std::string& key) {
        const auto at = line.find(key);
        if (at == std::string::npos) return "";
        const auto from = at + key.size();
        return line.substr(from, line.find(' ', from) - from);
    }
    static std::vector<std::string> serverArgs(const std::filesystem::path& dir,
                                               const std::string& bind, const std::string& port) {
        std::filesystem::create_directories(dir / "server");
        // The web services get a free port too.
        std::vector<std::string> args{
            "--relay-port", port, "--http-port", "0", "--data-dir", (dir / "server").string()};
        // A bind of the test's own network namespace, where the game has the development codes.
        if (!bind.empty()) args.insert(args.end(), {"--bind", bind, "--allow-dev-codes"});
        return args;
    }

    Process process_;
};

// A data directory whose saved keys are set before the game first runs (the tutorial done).
inline std::filesystem::path playerData(const std::filesystem::path& dir,
                                        const std::map<std::string, int>& keys,
                                        const std::map<std::string, std::string>& texts = {}) {
    std::filesystem::create_directories(dir);
    std::string error;
    auto store = SavedState::open(dir / "saved.db", error);
    if (!store) throw std::runtime_error(error);
    store->setInt("Demo", 1);
    for (const auto& [key, value] : keys) store->setInt(key, value);
    for (const auto& [key, value] : texts) store->setString(key, value);
    store->flush();
    return dir;
}

// The game's settings that point every web service (leaderboard, version, ads, accounts and
// the cloud database) at the test's own server, never at a developer's scripts/serve.
inline std::string webServicesConfig(const std::string& http) {
    if (http.empty()) return "";
    std::string out;
    for (const char* section : {"leaderboard", "version", "native_ads"})
        out += std::string("[") + section + "]\nserver = \"" + http + "\"\n";
    return out + "[social]\nurl = \"" + http + "\"\n";
}

inline std::filesystem::path freshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("hs-online-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace hs::test
