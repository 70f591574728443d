// The game's web clients over TLS: every web service of a real server behind Debian's nginx,
// which terminates TLS with a certificate from a test authority. One nginx and one server
// serve all the cases, each a game client of its own run side by side.
#include <boost/asio/io_context.hpp>

#include "online_e2e/social_players.hpp"
#include "online_e2e/tls_proxy.hpp"
#include "platform/services/websocket_connection.hpp"

namespace hs::test {
namespace {

class ThroughTls : public SocialPlayers {
protected:
    void SetUp() override {
        server = std::make_unique<Server>(dir);
        ASSERT_FALSE(server->http.empty()) << server->process().err();
        proxy = std::make_unique<TlsProxy>(dir, server->http.substr(std::string("http://").size()));
    }
    void TearDown() override {
        players.clear();
        proxy.reset();
        server.reset();
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    Backend backend() const override { return {server->address, server->http}; }
    Backend tls(const std::string& url) const { return {server->address, url}; }

    std::unique_ptr<Server> server;
    std::unique_ptr<TlsProxy> proxy;
};

// A tap on the login button, then time for the answer; the run ends with its script.
const std::string kTryToSignIn = R"({"press": "LoginFacebook"}
{"wait": 4}
)";

TEST_F(ThroughTls, TheGameSignsInUsesTheDatabaseAndReadsTheTopListOnlyWithATrustedCertificate) {
    if (!proxy->why.empty()) GTEST_SKIP() << proxy->why;
    for (const char* name : {"ann", "bob", "cyd"}) addUser(name, name);
    const std::string trust = "[tls]\nca_file = \"" + proxy->caFile() + "\"\n";
    const std::map<std::string, std::string> ranked = {{"PlayerID", "Ann1234"}};
    // Ann trusts the test authority and names the host its certificate is for; the quit
    // dialog then shows her a native ad.
    Process& ann = player("ann", Run(kSignIn + R"({"press": "QuitGameButton"}
{"wait": 2.5}
{"press": "QuitGameNo"}
{"wait": 1}
)")
                                     .through(tls(proxy->url()))
                                     .settings(trust)
                                     .saved(ranked));
    // Bob does not trust it: only the system's store is asked.
    Process& bob = player("bob", Run(kTryToSignIn).through(tls(proxy->url())));
    // Cy trusts it but reaches the proxy by an address the certificate is not for.
    const std::string byAddress = "https://127.0.0.1:" + std::to_string(proxy->port);
    Process& cy = player("cyd", Run(kTryToSignIn).through(tls(byAddress)).settings(trust));
    finish(ann);
    finish(bob);
    finish(cy);

    EXPECT_EQ(ann.lastJson("Demo")["LoginFB"]["value"], 1) << ann.err();
    // The sign-in wrote the player's record over the database socket.
    EXPECT_EQ(dbValue("ann", "users/" + accounts["ann"].userId + "/ChallengeData/SenderID"), "myid")
        << ann.err();
    // The top list came back through the proxy, with Ann's balance posted first.
    EXPECT_EQ(widget(ann, "LeaderboardName1")["text"], "Ann1234") << ann.err();
    const std::string passed = proxy->accessLog();
    for (const char* request : {"POST /oauth/token 200", "POST /auth/signin 200", "GET /db/ws 101"})
        EXPECT_TRUE(contains(passed, request)) << request << " not in\n" << passed;
    for (const char* service : {"GET /lb/", "GET /get_version.php 200", "GET /api/app_get 200"})
        EXPECT_TRUE(contains(passed, service)) << service << " not in\n" << passed;

    for (Process* refused : {&bob, &cy}) {
        EXPECT_NE(refused->lastJson("Demo")["LoginFB"]["value"], 1) << refused->err();
        EXPECT_TRUE(contains(refused->err(), "SSLServerVerification")) << refused->err();
    }
    EXPECT_TRUE(contains(bob.err(), "unable to get local issuer certificate")) << bob.err();
    EXPECT_TRUE(contains(cy.err(), "not for 127.0.0.1")) << cy.err();
}

// The database socket on its own, as the game opens it from an https:// address: wss:// to the
// proxy only with a certificate it trusts, for the host it named.
TEST_F(ThroughTls, TheDatabaseSocketOpensOverWssOnlyToATrustedCertificateForItsHost) {
    if (!proxy->why.empty()) GTEST_SKIP() << proxy->why;
    struct Case {
        std::string url, caFile, error;  // error: "" when it opens
    };
    const std::string byAddress = "https://127.0.0.1:" + std::to_string(proxy->port);
    const Case cases[] = {
        {proxy->url(), proxy->caFile(), ""},
        {proxy->url(), "", "unable to get local issuer certificate"},
        {byAddress, proxy->caFile(), "certificate verify failed"},
    };
    for (const Case& c : cases) {
        boost::asio::io_context io;
        std::string error;
        auto to = parseWebAddress(c.url);
        ASSERT_TRUE(to && to->tls) << c.url;
        auto socket = WebSocketConnection::make(io, *to, TlsSettings{c.caFile}, error);
        ASSERT_TRUE(socket) << error;
        std::string outcome = "not finished";
        socket->open("/db/ws", "", std::chrono::seconds(5),
                     [&](const std::string& e) { outcome = e; });
        io.run();
        if (c.error.empty()) {
            EXPECT_EQ(outcome, "") << c.url;
        } else {
            EXPECT_TRUE(contains(outcome, "TLS handshake")) << c.url << ": " << outcome;
            EXPECT_TRUE(contains(outcome, c.error)) << c.url << ": " << outcome;
        }
        socket->close();
    }
    const std::string passed = proxy->accessLog();
    EXPECT_TRUE(contains(passed, "GET /db/ws 101")) << passed;
    EXPECT_EQ(passed.find("GET /db/ws", passed.find("GET /db/ws") + 1), std::string::npos)
        << "only the trusted socket got through:\n"
        << passed;
}

}  // namespace
}  // namespace hs::test
