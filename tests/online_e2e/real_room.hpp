#pragma once
// The fixture of the whole-match tests: a room server on a free port and headless clients,
// each with its own data directory, and the scripts that take a client into a room.
#include <gtest/gtest.h>

#include "online_e2e/processes.hpp"

namespace hs::test {

using namespace std::chrono_literals;

// Each press waits for its button: the start-up cover and ad, then the panels opening.
inline const std::string kToModeSelection = R"({"press": "PlayGameButton"}
{"press": "SelectButton"}
)";

inline std::string quickMatch(double delay, const std::string& after) {
    return kToModeSelection + "{\"wait\": " + std::to_string(delay) + "}\n" +
           "{\"press\": \"PlayOnline\"}\n{\"scene\": \"Scene01\"}\n" + after;
}

inline std::string friendsRoom(double delay, const std::string& room, double stay = 1) {
    return kToModeSelection + "{\"wait\": " + std::to_string(delay) + "}\n" +
           R"({"press": "EnterRoomId"}
{"wait": 0.3}
{"type": "RoomNameInput", "text": ")" +
           room + R"("}
{"press": "PlayOnlineWithFriend"}
{"scene": "Scene01"}
{"decided": true}
{"wait": )" +
           std::to_string(stay) + "}\n";
}

inline const std::string kUntilDecided = "{\"decided\": true}\n{\"wait\": 1}\n";

struct Client {
    std::filesystem::path dir;
    std::unique_ptr<Process> process;
    nlohmann::json outcome() const { return process->lastJson("outcome"); }
    nlohmann::json saved() const { return process->lastJson("Demo"); }
    int savedInt(const std::string& key) const {
        auto s = saved();
        return s.contains(key) ? s[key]["value"].get<int>() : 0;
    }
};

inline void expectOutcome(const Client& c, const char* outcome, const char* role) {
    auto o = c.outcome();
    ASSERT_TRUE(o.is_object()) << c.process->out() << c.process->err();
    EXPECT_EQ(o["outcome"], outcome);
    EXPECT_EQ(o["role"], role);
    EXPECT_EQ(o["online"], true);
}

class RealRoom : public ::testing::Test {
protected:
    std::filesystem::path dir =
        freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<Server> server;
    std::vector<std::unique_ptr<Client>> clients;

    void SetUp() override {
        if (needsOwnServer()) return;
        server = std::make_unique<Server>(dir);
        ASSERT_FALSE(server->address.empty()) << server->process().err();
    }
    void TearDown() override {
        clients.clear();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    virtual bool needsOwnServer() const { return false; }
    // A headless client of this test's server; `bot` lets the bot play its match.
    Client& client(const std::string& name, const std::string& script, bool bot = true,
                   std::map<std::string, int> keys = {}, const std::string& config = "",
                   std::string address = "", std::vector<std::string> extra = {},
                   const std::string& ns = "",
                   const std::map<std::string, std::string>& texts = {}) {
        auto c = std::make_unique<Client>();
        c->dir = playerData(dir / name, keys, texts);
        std::ofstream(c->dir / "script.jsonl") << script;
        std::vector<std::string> args = {"--headless",
                                         "--server",
                                         address.empty() ? server->address : address,
                                         "--data-dir",
                                         c->dir.string(),
                                         "--script",
                                         (c->dir / "script.jsonl").string(),
                                         "--seconds",
                                         "170",
                                         "--seed",
                                         std::to_string(clients.size() + 1),
                                         "--dump-saved"};
        if (bot) args.push_back("--bot");
        args.insert(args.end(), extra.begin(), extra.end());
        std::ofstream(c->dir / "config.toml")
            << webServicesConfig(server ? server->http : "") << config;
        args.insert(args.end(), {"--config", (c->dir / "config.toml").string()});
        auto [binary, argv] = inNamespace(ns, HS_GAME_BINARY, args);
        c->process = std::make_unique<Process>(binary, argv, dir, name);
        clients.push_back(std::move(c));
        return *clients.back();
    }
    void finishAll() {
        for (auto& c : clients) {
            ASSERT_TRUE(c->process->wait(200s)) << "still running";
            EXPECT_EQ(c->process->exitCode(), 0) << c->process->err();
        }
    }
};

}  // namespace hs::test
