#pragma once
// Signed-in players of one server process on free ports, with its own data directory and,
// where a test needs one, its own settings.
#include "online_e2e/social_players.hpp"

namespace hs::test {

class SocialWorld : public SocialPlayers {
protected:
    std::unique_ptr<Server> server;

    void SetUp() override { startServer(); }
    void TearDown() override {
        players.clear();
        server.reset();
        // What a failed run leaves is kept for reading.
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    Backend backend() const override { return {server->address, server->http}; }

    // `settings`: the TOML of a server configuration, "" for none; `httpPort`: "0" for any
    // free one, or the port of the server before (its clients keep the address).
    void startServer(const std::string& settings = "", const std::string& httpPort = "0") {
        if (server) {
            // The new server's ready line must not be read from the old one's output.
            server.reset();
            for (const char* log : {"server.out", "server.err"})
                std::filesystem::rename(dir / log, dir / (std::string("before-restart-") + log));
        }
        std::filesystem::create_directories(dir / "server");
        std::vector<std::string> args{"--relay-port", "0",          "--http-port",
                                      httpPort,       "--data-dir", (dir / "server").string()};
        if (!settings.empty()) {
            std::ofstream(dir / "server.toml") << settings;
            args.insert(args.end(), {"--config", (dir / "server.toml").string()});
        }
        server = std::make_unique<Server>(dir, std::pair{std::string(HS_SERVER_BINARY), args});
        ASSERT_FALSE(server->http.empty()) << server->process().err();
    }
};

}  // namespace hs::test
