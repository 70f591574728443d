// Load tool for the realtime database's fan-out: S subscribers to one player's status spread
// over P web processes, one writer changing it C times, and the time from each write to each
// subscriber's report (p50, p99), with the web processes' and Redis's CPU.
//
//   db_fanout [--subscribers 1000] [--changes 50]
//
// It starts the hideandseek-server built beside it.
// Runs one process on its SQLite file (the single server), then 1 and 3 processes sharing a
// redis-server (the cluster), so the cluster's p99 stands beside the single server's.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cluster.hpp"
#include "tests/server/database/db_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Steady-clock time in microseconds. The writer stores this number as the value itself and the
// reader threads subtract it from a later call, which works because both sides run in this process
// and share one clock.
std::uint64_t micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// User plus system CPU time a process has used so far, from /proc/PID/stat. The command name there
// stands in parentheses and may itself hold spaces or parentheses, so the text is cut after the
// last ')'. Call it while the process still exists.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    // The cut leaves field 3 first, so counting starts there; fields 14 and 15 are the user and
    // system time in clock ticks.
    for (int i = 3; fields >> f && i <= 15; ++i)
        if (i >= 14) ticks += std::stod(f);
    return ticks / sysconf(_SC_CLK_TCK);
}

// Signs an account up and in through `port`; its ID token and account id.
std::pair<std::string, std::string> signIn(std::uint16_t port) {
    hs::test::HttpProbe probe(port);
    const std::string form = "application/x-www-form-urlencoded";
    // The answer to the sign-up is not looked at: the login after it yields both the access token
    // and the account id.
    probe.request("POST", "/accounts", "username=fan&password=correct+horse", form);
    auto login = probe.request("POST", "/oauth/token",
                               "grant_type=password&username=fan&password=correct+horse", form);
    auto account = nlohmann::json::parse(login.body, nullptr, false);
    auto in =
        probe.request("POST", "/auth/signin",
                      nlohmann::json{{"access_token", account.value("access_token", "")}}.dump(),
                      "application/json");
    return {nlohmann::json::parse(in.body, nullptr, false).value("id_token", ""),
            account.value("user_id", "")};
}

// Latencies are in milliseconds. CPU is in percent of one core, with webCpu summed over the web
// processes, so it can pass 100. Fewer reports than expected means some reader gave up early.
struct Figures {
    double p50 = 0, p99 = 0, webCpu = 0, redisCpu = 0;
    std::size_t reports = 0, expected = 0;
};

Figures run(const fs::path& dir, int processes, bool redis, int subscribers, int changes) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Pacing off: one account stands for every subscriber here, all of them on loopback.
    std::ofstream(dir / "server.toml") << "[http]\nmax_connections_per_address = 1000000\n"
                                          "[database]\nreads_per_second = 1e6\nread_burst = 1e6\n"
                                          "max_sockets_per_account = 1000000\n"
                                          "max_subscriptions_per_account = 1000000\n"
                                          "writes_per_second = 1e6\nwrite_burst = 1e6\n";
    std::unique_ptr<hs::test::RedisProcess> store;
    std::vector<std::unique_ptr<hs::test::ClusterProcess>> webs;
    std::vector<std::string> extra{"--config", (dir / "server.toml").string(), "--log-level",
                                   "warn"};
    if (redis) store = std::make_unique<hs::test::RedisProcess>(dir / "redis");
    for (int i = 0; i < processes; ++i)
        webs.push_back(std::make_unique<hs::test::ClusterProcess>(
            dir, "web" + std::to_string(i), "http", redis ? store->url() : "sqlite", extra));
    auto port = [&](int i) { return static_cast<std::uint16_t>(webs[i % processes]->httpPort()); };
    auto [token, id] = signIn(port(0));
    const std::string path = "users/" + id + "/OnlineStatus";

    std::vector<std::unique_ptr<hs::test::DbClient>> clients;
    for (int i = 0; i < subscribers; ++i) {
        clients.push_back(std::make_unique<hs::test::DbClient>(port(i), token));
        clients.back()->send({{"op", "sub"}, {"id", 1}, {"path", path}});
    }
    for (auto& c : clients) c->report(10);  // the current value
    std::vector<std::vector<double>> latency(subscribers);
    std::vector<std::thread> readers;
    for (int i = 0; i < subscribers; ++i)
        readers.emplace_back([&, i] {
            for (int n = 0; n < changes; ++n) {
                auto r = clients[i]->report(10);
                if (!r) return;
                auto sent = std::stoull(r->value("value", "0"));
                latency[i].push_back((micros() - sent) / 1000.0);
            }
        });
    double cpu0 = 0, redis0 = store ? cpuSeconds(store->pid()) : 0;
    for (auto& w : webs) cpu0 += cpuSeconds(w->process().pid());
    auto t0 = Clock::now();
    hs::test::DbClient writer(port(0), token);
    for (int n = 0; n < changes; ++n) {
        writer.set(path, std::to_string(micros()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& t : readers) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    Figures f;
    for (auto& w : webs) f.webCpu += cpuSeconds(w->process().pid());
    f.webCpu = 100 * (f.webCpu - cpu0) / elapsed;
    if (store) f.redisCpu = 100 * (cpuSeconds(store->pid()) - redis0) / elapsed;
    std::vector<double> all;
    for (auto& l : latency) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    f.reports = all.size();
    f.expected = std::size_t(subscribers) * changes;
    if (!all.empty()) {
        f.p50 = all[all.size() / 2];
        f.p99 = all[std::size_t(0.99 * (all.size() - 1))];
    }
    clients.clear();
    webs.clear();
    store.reset();
    fs::remove_all(dir);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int subscribers = 1000, changes = 50;
    for (int i = 1; i < argc; i += 2) {
        std::string a = argv[i];
        if (i + 1 < argc && a == "--subscribers") {
            subscribers = std::stoi(argv[i + 1]);
        } else if (i + 1 < argc && a == "--changes") {
            changes = std::stoi(argv[i + 1]);
        } else {
            std::fputs("db_fanout [--subscribers 1000] [--changes 50]\n", stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    fs::path dir = fs::temp_directory_path() / ("db-fanout-" + std::to_string(getpid()));
    std::printf("%-22s %8s %9s %9s %8s %8s\n", "setup", "reports", "p50 ms", "p99 ms", "web cpu%",
                "redis %");
    struct Setup {
        const char* name;
        int processes;
        bool redis;
    };
    for (Setup s : {Setup{"1 process, SQLite", 1, false}, Setup{"1 process, Redis", 1, true},
                    Setup{"3 processes, Redis", 3, true}}) {
        Figures f = run(dir, s.processes, s.redis, subscribers, changes);
        std::printf("%-22s %4zu/%-4zu %8.2f %9.2f %8.1f %8.1f\n", s.name, f.reports, f.expected,
                    f.p50, f.p99, f.webCpu, f.redisCpu);
        std::fflush(stdout);
    }
    return 0;
}
