/*
 * Starts a program with fork and exec, sends its output to files and reads them back on demand. An
 * exit is noticed only when running() polls for it, and wait, signal and the destructor all go
 * through that call. The destructor kills a child that is still running.
 */
#pragma once
// A child process of a test, with stdout and stderr in files of the test's own directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hs::test {

// A file that cannot be opened reads as an empty string.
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
            // With a group of its own, the child does not get a Ctrl-C meant for the test's group.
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
            // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied
            // from the test.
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
        // A successful waitpid also reaps the child, after which its pid may be reused; exited_
        // therefore stops further waits and signals.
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
    pid_t pid() const { return pid_; }
    std::string out() const { return readText(out_); }
    std::string err() const { return readText(err_); }
    // The last stdout line that parses as a JSON object holding `key`.
    nlohmann::json lastJson(const std::string& key) const {
        std::istringstream lines(out());
        nlohmann::json found;
        for (std::string line; std::getline(lines, line);) {
            // With exceptions off, a line that is not JSON gives a discarded value, which
            // is_object rejects.
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains(key)) found = j;
        }
        // Null when no line matched.
        return found;
    }

private:
    void finish(int status) {
        exited_ = true;
        // Death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    // Stays -1 until running() has seen the exit.
    int exitCode_ = -1;
};

}  // namespace hs::test
