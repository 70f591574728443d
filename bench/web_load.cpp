// Load tool for the web services: leaderboard add-then-list requests from 64 keep-alive
// connections against the server on one core, beside a bare Boost.Beast server answering 200
// measured in the same run with the same client; then list requests on a board of 100,000.
//   build/web_load [--seconds S] [--connections N] [--entries N] [--access-log]
#include <filesystem>
#include <random>

#include "http_load.hpp"
#include "server/core/log.hpp"
#include "server/web/web_services.hpp"

using namespace hs::bench;

int main(int argc, char** argv) {
    double seconds = 5;
    int connections = 64;
    int entries = 100000;
    bool accessLog = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::stod(argv[++i]);
        else if (a == "--connections" && i + 1 < argc)
            connections = std::stoi(argv[++i]);
        else if (a == "--entries" && i + 1 < argc)
            entries = std::stoi(argv[++i]);
        else if (a == "--access-log")
            accessLog = true;
        else {
            std::printf(
                "usage: web_load [--seconds S] [--connections N] [--entries N] [--access-log]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    auto dir = std::filesystem::temp_directory_path() / ("hs-web-load-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    hs::server::setLogLevel(accessLog ? "info" : "warn");

    // Servers first, on core 0: every thread they start stays there.
    pinTo(true);
    BareServer bare;
    hs::server::Metrics metrics;
    hs::server::WebSettings settings;
    settings.http.port = 0;
    settings.http.accessLog = accessLog;
    settings.http.maxConnections = 1000;
    // Every connection comes from loopback.
    settings.http.maxConnectionsPerAddress = settings.http.maxConnections;
    hs::server::WebServices web(settings, dir.string(), metrics);
    std::string error;
    if (!web.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    pinTo(false);

    const auto codes = hs::server::developmentCodes();
    Result baseline = load(bare.port(), connections, seconds, [](int, long) { return "/"; });
    Result mixed = load(web.port(), connections, seconds, [&](int id, long n) {
        if (n % 2) return "/lb/" + codes.read + "/xml/10";
        return "/lb/" + codes.write + "/add/player" + std::to_string((id * 7919 + n) % 5000) + "/" +
               std::to_string((n * 131) % 100000);
    });
    std::printf("bare Beast 200:        %9.0f req/s  p50 %.3f ms  p99 %.3f ms\n",
                baseline.perSecond, baseline.p50, baseline.p99);
    std::printf("leaderboard add+list:  %9.0f req/s  p50 %.3f ms  p99 %.3f ms  (%.2fx the bare)\n",
                mixed.perSecond, mixed.p50, mixed.p99, mixed.perSecond / baseline.perSecond);

    // A board of `entries` names, written in one transaction while the server is down; the
    // restarted server loads it into its ranking.
    std::int64_t board = web.leaderboardStore().open(codes);
    web.stop();
    {
        hs::server::Storage storage(hs::server::Storage::fileIn(dir.string()), 1);
        storage.call([&](hs::server::Database& db) {
            std::mt19937 random(7);
            db.transaction([&] {
                auto& insert = db.prepare(
                    "INSERT INTO lb_entries (board, name, score, seq) VALUES (?, ?, ?, ?)");
                for (int i = 0; i < entries; ++i)
                    insert
                        .bind(board, "filler" + std::to_string(i),
                              static_cast<std::int64_t>(random() % 1000000), i + 1000000)
                        .run();
            });
        });
    }
    pinTo(true);
    auto loadStarted = Clock::now();
    hs::server::WebServices loaded(settings, dir.string(), metrics);
    double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - loadStarted).count();
    if (!loaded.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    pinTo(false);
    std::printf("server start with %d entries on the board: %.0f ms\n", entries, loadMs);
    auto list = [&](long) { return "/lb/" + codes.read + "/xml/10"; };
    Result one = load(loaded.port(), 1, seconds, [&](int, long n) { return list(n); });
    Result many = load(loaded.port(), connections, seconds, [&](int, long n) { return list(n); });
    std::printf("list, %d entries, 1 connection:   %8.0f req/s  p50 %.3f ms  p99 %.3f ms\n",
                entries, one.perSecond, one.p50, one.p99);
    std::printf("list, %d entries, %d connections: %8.0f req/s  p50 %.3f ms  p99 %.3f ms\n",
                entries, connections, many.perSecond, many.p50, many.p99);
    loaded.stop();
    std::filesystem::remove_all(dir);
    return 0;
}
