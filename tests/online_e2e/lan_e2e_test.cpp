// A LAN game: the server on an address of a network namespace of its own, on its default
// ports, and a player in another namespace who names only that host with --server. The one
// flag must reach the rooms, the accounts (with the database socket) and the top list.
#include "online_e2e/bad_network.hpp"
#include "online_e2e/social_players.hpp"

namespace hs::test {
namespace {

class OnALan : public SocialPlayers {
protected:
    void TearDown() override {
        players.clear();
        server.reset();
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    Backend backend() const override { return {net->serverAddress(), ""}; }

    // The account is made on the data directory, as an operator would.
    void addAccount(const std::string& name) {
        const std::string password = (dir / (name + ".password")).string();
        std::ofstream(password) << "pw-" << name << "-Lan5\n";
        chmod(password.c_str(), 0600);
        AdminResult made = runAdmin((dir / "server").string(),
                                    "add-user " + name + " --password-file '" + password + "'");
        ASSERT_EQ(made.code, 0) << made.err;
        accounts[name] = {name, name, password, "", ""};
    }

    std::unique_ptr<BadNetwork> net;
    std::unique_ptr<Server> server;
};

TEST_F(OnALan, OneServerFlagReachesTheRoomsTheAccountsAndTheTopList) {
    net = std::make_unique<BadNetwork>(dir, 1, 0, 0, 0);
    if (!net->why.empty()) GTEST_SKIP() << "no test network here: " << net->why;
    std::filesystem::create_directories(dir / "server");
    server = std::make_unique<Server>(
        dir, inNamespace(net->serverNamespace(), HS_SERVER_BINARY,
                         {"--bind", net->serverAddress(), "--data-dir", (dir / "server").string(),
                          // The game carries the development pair.
                          "--allow-dev-codes"}));
    ASSERT_FALSE(server->address.empty()) << server->process().err();
    // What the server tells its operator to hand to players is exactly what this one types.
    EXPECT_TRUE(contains(
        server->process().out(),
        "players reach this server with: hideandseek --server " + net->serverAddress() + "\n"))
        << server->process().out();
    addAccount("lan");
    // The menu joins the relay's lobby by itself once a server is named.
    Process& p = player("lan", Run(kSignIn + "{\"wait\": 2}\n")
                                   .saved({{"PlayerID", "Lan4321"}})
                                   .inside(net->clientNamespace(0)));
    finish(p);
    EXPECT_EQ(p.lastJson("Demo")["LoginFB"]["value"], 1) << p.err();
    EXPECT_EQ(widget(p, "LeaderboardName1")["text"], "Lan4321") << p.err();
    EXPECT_TRUE(contains(p.err(), "Joined Lobby")) << p.err();
    EXPECT_FALSE(contains(p.err(), "Database: cannot connect")) << p.err();
}

}  // namespace
}  // namespace hs::test
