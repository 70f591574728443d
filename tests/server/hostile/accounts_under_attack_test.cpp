// Hostile logins: guesses from many addresses at one player's account, and a flood of logins
// (each within its limits) at the password hashing. The player still signs in from where it
// did before, and the rest of the service keeps answering.
#include <future>
#include <thread>

#include "../accounts/accounts_fixture.hpp"

namespace hs::server {
namespace {

class AccountsUnderAttack : public AccountsFixture {
protected:
    test::ProbeReply loginFrom(const std::string& address, const std::string& name,
                               const std::string& password) {
        return test::HttpProbe(web->port(), address)
            .request("POST", "/oauth/token",
                     form({{"grant_type", "password"}, {"username", name}, {"password", password}}),
                     "application/x-www-form-urlencoded");
    }
};

TEST_F(AccountsUnderAttack, GuessesFromElsewhereNeverLockThePlayerOutOfItsOwnAddress) {
    settings.accounts.loginLimits = {3, 1000, 60};
    start();
    signUp("victim");
    EXPECT_EQ(loginFrom("127.0.0.5", "victim", "correct horse").status, 200u);
    unsigned last = 0;
    for (int a = 1; a <= 10; ++a)
        last = loginFrom("127.0.1." + std::to_string(a), "Victim", "wrong guess").status;
    EXPECT_EQ(last, 429u) << "the guessers are slowed";
    EXPECT_EQ(loginFrom("127.0.0.5", "victim", "correct horse").status, 200u);
    // Its own address has a budget of its own, not an endless one.
    for (int i = 0; i < 3; ++i) loginFrom("127.0.0.5", "victim", "wrong guess");
    EXPECT_EQ(loginFrom("127.0.0.5", "victim", "correct horse").status, 429u);
    EXPECT_NE(metrics.render().find("accounts_logins_limited_total"), std::string::npos);
}

TEST_F(AccountsUnderAttack, AHashingFloodIsRefusedWith503AndTokenExchangesGoOn) {
    settings.accounts.passwordCost = {2, 19456};
    settings.accountWorkers = 1;
    settings.hashQueue = 4;
    start();
    signUp("player");
    std::string access = accessToken("player");
    std::vector<std::future<test::ProbeReply>> flood;
    for (int i = 0; i < 40; ++i)
        flood.push_back(std::async(std::launch::async, [this, i] {
            return loginFrom("127.0.2." + std::to_string(i + 1), "player", "wrong guess");
        }));
    auto began = std::chrono::steady_clock::now();
    auto exchanged =
        post("/auth/signin", json{{"access_token", access}}.dump(), "application/json");
    auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(exchanged.status, 200u);
    int busy = 0, refused = 0;
    for (auto& f : flood) {
        auto reply = f.get();
        if (reply.status == 503) {
            ++busy;
            EXPECT_EQ(reply.headers["Retry-After"], "1");
        } else {
            EXPECT_EQ(reply.status, 400u) << reply.body;
            ++refused;
        }
    }
    EXPECT_GT(busy, 0);
    EXPECT_GT(refused, 0);
    std::printf(
        "40 logins at once: %d checked, %d answered 503; a token exchange meanwhile took "
        "%.1f ms\n",
        refused, busy, took.count());
    EXPECT_NE(metrics.render().find("accounts_hash_queue_full_total"), std::string::npos);
}

}  // namespace
}  // namespace hs::server
