// The cost of one sign-in: the argon2id hash alone (make and verify, at the server's default
// cost), then the whole round trip a game makes, POST /oauth/token and POST /auth/signin,
// against the server in process on a fresh connection each, as the game's client connects.
//   build/sign_in_cost [--rounds N]
// Utility before Asio: boost 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http_load.hpp"
#include "server/core/log.hpp"
#include "server/web/web_services.hpp"

using hs::bench::Clock;
using hs::bench::postOnce;

namespace {

// This thread's processor time: the hash's own cost, apart from waiting for a busy machine.
double threadCpuMillis() {
    // Counts only the calling thread, so it measures the hash correctly only while the hash runs
    // on that thread.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value because it sorts them; the caller's vector keeps its order. There
// must be at least one sample, which main ensures by running at least one round.
void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // Nearest sample by rank, without interpolation. With 30 samples p50 is index 15 and p99 is
    // index 29 (29.7 cut down), the slowest run; the min keeps a share of 1 inside the array.
    auto at = [&](double share) {
        return samples[std::min(samples.size() - 1,
                                static_cast<std::size_t>(share * samples.size()))];
    };
    double sum = 0;
    for (double s : samples) sum += s;
    std::printf("%-38s mean %7.2f ms  p50 %7.2f ms  p99 %7.2f ms  (%zu runs)\n", what,
                sum / samples.size(), at(0.5), at(0.99), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments are read in pairs of name and value. A count that is zero, negative or not a
    // number becomes 1, since atoi gives 0 for text.
    int rounds = 30;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    hs::server::setLogLevel("warn");
    hs::server::PasswordCost cost;
    std::printf("argon2id at the default cost: %llu passes over %zu KiB\n", cost.opsLimit,
                cost.memoryKiB);

    std::vector<double> make, verify, verifyCpu;
    std::string hash;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        hash = hs::server::hashPassword("correct horse battery", cost);
        make.push_back(millisSince(start));
        start = Clock::now();
        // The processor clock is read inside the wall-clock interval, so both cover the same
        // verification. A wall time well above the processor time means the thread was waiting.
        double cpu = threadCpuMillis();
        if (!hs::server::verifyPassword(hash, "correct horse battery")) return 1;
        verifyCpu.push_back(threadCpuMillis() - cpu);
        verify.push_back(millisSince(start));
    }
    report("hash a new password", make);
    report("verify a password", verify);
    report("verify a password, processor time", verifyCpu);

    auto dir =
        std::filesystem::temp_directory_path() / ("sign-in-cost-" + std::to_string(getpid()));
    // Process ids are reused, so a directory left by an earlier run is cleared before the accounts
    // are made.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    hs::server::WebSettings settings;
    // Port 0 lets the system pick a free port; web.port() tells which one it was.
    settings.http.port = 0;
    settings.http.accessLog = false;
    // Every round signs in with the same name from the same address, so the attempt limits are
    // raised to about a billion to keep a long run from being answered with 429.
    settings.accounts.loginLimits = {1 << 30, 1 << 30, 60};
    hs::server::Metrics metrics;
    std::vector<double> token, signIn, whole;
    {
        hs::server::WebServices web(settings, dir.string(), metrics);
        std::string error;
        if (!web.start(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const char* form = "application/x-www-form-urlencoded";
        // The account must exist before the loop. The plus signs are spaces in form encoding, so
        // this is the same password as the one hashed above.
        postOnce(web.port(), "/accounts", "username=bench&password=correct+horse+battery", form);
        for (int i = 0; i < rounds; ++i) {
            auto start = Clock::now();
            auto reply = nlohmann::json::parse(postOnce(
                web.port(), "/oauth/token",
                "grant_type=password&username=bench&password=correct+horse+battery", form));
            token.push_back(millisSince(start));
            // The second clock starts after the first reply is parsed, so signIn covers only its
            // own request while whole covers both and the parsing between them.
            auto middle = Clock::now();
            postOnce(web.port(), "/auth/signin",
                     nlohmann::json{{"access_token", reply["access_token"]}}.dump(),
                     "application/json");
            signIn.push_back(millisSince(middle));
            whole.push_back(millisSince(start));
        }
        // The server is stopped, and destroyed at the end of this block, before its data directory
        // is removed.
        web.stop();
    }
    std::filesystem::remove_all(dir);
    report("POST /oauth/token", token);
    report("POST /auth/signin", signIn);
    report("whole sign-in (token + signin)", whole);
    return 0;
}
