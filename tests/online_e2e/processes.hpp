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

namespace hs::test {

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A child process with stdout and stderr in files of its own directory.
class Process {
public:
    Process(const std::string& binary, const std::vector<std::string>& args,
            const std::filesystem::path& dir, const std::string& name)
        : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
        std::vector<std::string> argv{binary};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            execvp(binary.c_str(), raw.data());
            _exit(127);
        }
    }
    ~Process() {
        if (running()) {
            kill(pid_, SIGKILL);
            wait(std::chrono::seconds(5));
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool running() {
        if (exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) finish(status);
        return !exited_;
    }
    // Waits for the exit; false on time-out (the process is then still running).
    bool wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    void signal(int sig) {
        if (running()) kill(pid_, sig);
    }
    int exitCode() const { return exitCode_; }
    std::string out() const { return readText(out_); }
    std::string err() const { return readText(err_); }
    // The last stdout line that parses as a JSON object holding `key`.
    nlohmann::json lastJson(const std::string& key) const {
        std::istringstream lines(out());
        nlohmann::json found;
        for (std::string line; std::getline(lines, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains(key)) found = j;
        }
        return found;
    }

private:
    void finish(int status) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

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
        if (!bind.empty()) args.insert(args.end(), {"--bind", bind});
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
