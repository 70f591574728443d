#pragma once
// Runs the hideandseek binary as a child process and collects what it printed.
#include <sys/wait.h>

#include <unistd.h>
#include <array>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hs::test {

struct GameRun {
    int exitCode = -1;
    std::string out, err;
    // The last non-empty line of stdout.
    std::string lastLine() const {
        auto end = out.find_last_not_of('\n');
        if (end == std::string::npos) return "";
        auto start = out.rfind('\n', end);
        return out.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
};

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `wrapper` runs in front of the binary (a limit, say); every run is ended after two minutes.
inline GameRun runGame(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                       const std::string& wrapper = "") {
    std::filesystem::create_directories(scratch);
    auto errFile = scratch / "stderr.txt";
    // The player's own configuration file of whoever runs the tests is not the test's.
    std::string cmd = "env XDG_CONFIG_HOME=" + quote((scratch / "xdg-config").string()) +
                      " timeout -k 5 120 " + wrapper + " " + quote(HS_GAME_BINARY);
    for (auto& a : args) cmd.append(" ").append(quote(a));
    cmd.append(" 2>").append(quote(errFile.string()));
    GameRun run;
    FILE* pipe = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) run.out.append(buf.data(), n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    return run;
}

// A fresh directory per test.
inline std::filesystem::path scratchDir(const std::string& name) {
    // The process id keeps runs of other checkouts on the same machine out of each other's way.
    auto dir = std::filesystem::temp_directory_path() /
               ("hs-app-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace hs::test
