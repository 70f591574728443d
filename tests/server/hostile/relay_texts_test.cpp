// Hostile relay clients' texts and game versions: a Hello whose texts hold control characters
// or broken UTF-8 is dropped (its nick name never reaches other players), and game versions
// made up by the thousand cannot open lobbies without end; an empty lobby is freed.
#include <gtest/gtest.h>

#include "server/http/metrics.hpp"
#include "server/relay/texts.hpp"
#include "support/metric_value.hpp"
#include "tests/server/relay_fixture.hpp"

namespace hs::server::test {
namespace {

double metric(const std::string& series) {
    return hs::test::metricValue(serverMetrics().render(), series);
}

TEST(RelayTexts, AreEscapedInLogExcerpts) {
    EXPECT_EQ(relay::excerpt("ok name"), "ok name");
    EXPECT_EQ(relay::excerpt("a\nb\x1b[31m\"\\"), "a\\x0ab\\x1b[31m\\x22\\x5c");
    EXPECT_EQ(relay::excerpt(std::string(60, 'x')), std::string(48, 'x') + "...");
    EXPECT_TRUE(relay::printableText("Müller"));
    EXPECT_FALSE(relay::printableText("bell\a"));
    EXPECT_FALSE(relay::printableText("\xc3("));
}

class RelayHostileTexts : public RelayTest {};

TEST_F(RelayHostileTexts, AHelloWithControlCharactersOrBrokenUtf8IsDropped) {
    const std::string bad[] = {"evil\x1b[31m\a", "two\nlines", "\xff\xfe", "ok\x7f"};
    for (const std::string& text : bad) {
        for (int field = 0; field < 4; ++field) {
            RawClient c(relay_.port());
            Hello hello{kProtocolVersion, "hideandseek", "2.7", "nick", "id"};
            std::string* target[] = {&hello.appId, &hello.gameVersion, &hello.nickName,
                                     &hello.userId};
            *target[field] = text;
            c.send(hello);
            EXPECT_FALSE(c.waitFor<Welcome>(std::chrono::milliseconds(200))) << field;
        }
    }
    // The same client with a clean Hello is welcome.
    auto good = client("clean");
    EXPECT_TRUE(good->connected());
}

TEST(RelayGameVersions, AreCappedAndAnEmptyLobbyIsFreed) {
    relay::RelaySettings settings;
    settings.port = 0;
    settings.limits.maxGameVersions = 3;
    relay::RelayService relay(settings);
    ASSERT_TRUE(relay.start());
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::string version : {"1.0", "1.1", "1.2"}) {
        clients.push_back(std::make_unique<RawClient>(relay.port()));
        EXPECT_TRUE(clients.back()->enterLobby("p", version)) << version;
    }
    RawClient more(relay.port());
    more.send(Hello{kProtocolVersion, "hideandseek", "9.9", "p", "id-p"});
    auto refused = more.waitFor<Refused>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, RefusalReason::Full);
    RawClient sameVersion(relay.port());
    EXPECT_TRUE(sameVersion.enterLobby("q", "1.1")) << "a version already online still meets";
    EXPECT_GE(metric("relay_game_versions_refused_total"), 1);
    // The last client of 1.0 leaves: its lobby goes, and a new version fits again.
    clients.front().reset();
    bool admitted = false;
    for (int i = 0; i < 50 && !admitted; ++i) {
        RawClient attempt(relay.port());
        admitted = attempt.enterLobby("r", "9.9");
    }
    EXPECT_TRUE(admitted);
    relay.stop();
}

}  // namespace
}  // namespace hs::server::test
