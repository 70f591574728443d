#pragma once
// A real redis-server on a free loopback port with append-only persistence in a scratch
// directory, and server processes of a cluster that share it. Everything is killed and the
// files removed when the test ends.
#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/free_port.hpp"
#include "support/process.hpp"

namespace hs::test {

class RedisProcess {
public:
    explicit RedisProcess(std::filesystem::path dir)
        : dir_(std::move(dir)), port_(freeLoopbackPort()) {
        std::filesystem::create_directories(dir_);
        start();
    }
    ~RedisProcess() {
        kill();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    int port() const { return port_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

    // Starts it (again, on the same port and files) and waits until it answers.
    void start() {
        process_ = std::make_unique<Process>(
            "redis-server",
            std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1",
                                     "--dir", dir_.string(), "--appendonly", "yes", "--appendfsync",
                                     "always", "--save", "", "--daemonize", "no"},
            dir_, "redis-" + std::to_string(++starts_));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (auto reply = command("PING"); reply == "PONG") return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("redis-server did not start: " + process_->err());
    }
    void kill() {
        if (!process_) return;
        process_->signal(SIGKILL);
        process_->wait(std::chrono::seconds(5));
        process_.reset();
    }

    // One command on a fresh connection; its reply as text ("" when none or an error).
    std::string command(const std::string& format, const std::string& arg = "") const {
        timeval timeout{1, 0};
        redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, timeout);
        std::string text;
        if (c && !c->err) {
            auto* r = static_cast<redisReply*>(arg.empty()
                                                   ? redisCommand(c, format.c_str())
                                                   : redisCommand(c, format.c_str(), arg.c_str()));
            if (r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS))
                text.assign(r->str, r->len);
            else if (r && r->type == REDIS_REPLY_INTEGER)
                text = std::to_string(r->integer);
            if (r) freeReplyObject(r);
        }
        if (c) redisFree(c);
        return text;
    }

private:
    std::filesystem::path dir_;
    int port_;
    int starts_ = 0;
    std::unique_ptr<Process> process_;
};

// One hideandseek-server process running some of its services against a shared Redis. The
// processes of a test share one data directory, as a cluster's do: the first one started
// makes what the others then read (the ID-token secret).
class ClusterProcess {
public:
    ClusterProcess(const std::filesystem::path& dir, const std::string& name,
                   const std::string& services, const std::string& redisUrl,
                   std::vector<std::string> extra = {})
        : process_(HS_SERVER_BINARY, args(dir / "server", services, redisUrl, std::move(extra)),
                   dir, name) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && process_.running()) {
            const std::string out = process_.out();
            if (out.find('\n') != std::string::npos) {
                for (auto [service, address] :
                     {std::pair{"relay", &relay}, std::pair{"http", &http},
                      std::pair{"metrics", &metrics}}) {
                    auto at = out.find(std::string(service) + "=");
                    if (at == std::string::npos) continue;
                    at += std::string(service).size() + 1;
                    auto stop = out.find_first_of(" \n", at);
                    *address = out.substr(at, stop - at);
                }
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error(name + " did not start: " + process_.err());
    }
    std::string relay, http, metrics;  // HOST:PORT of what it runs
    int relayPort() const { return std::stoi(relay.substr(relay.rfind(':') + 1)); }
    int httpPort() const { return std::stoi(http.substr(http.rfind(':') + 1)); }
    Process& process() { return process_; }

private:
    static std::vector<std::string> args(const std::filesystem::path& data,
                                         const std::string& services, const std::string& redisUrl,
                                         std::vector<std::string> extra) {
        std::filesystem::create_directories(data);
        std::vector<std::string> a{"--services",  services,      "--storage",      redisUrl,
                                   "--data-dir",  data.string(), "--relay-port",   "0",
                                   "--http-port", "0",           "--metrics-port", "0"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    Process process_;
};

}  // namespace hs::test
