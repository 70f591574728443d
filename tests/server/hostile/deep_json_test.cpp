// A hostile client's deeply nested JSON at every door that reads JSON: the REST database,
// the database WebSocket, invites and sign-in. Each is refused as bad JSON, and the server
// stays up (building, copying or printing such a value recursed once per level).
#include <gtest/gtest.h>

#include "../accounts/accounts_fixture.hpp"
#include "../database/db_client.hpp"
#include "server/http/json_body.hpp"

namespace hs::server {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool within;
    };
    const Case cases[] = {
        {nested(32), 32, true},
        {nested(33), 32, false},
        {"{\"a\":" + nested(31) + "}", 32, true},
        {"{\"a\":{\"b\":" + nested(31) + "}}", 32, false},
        {"\"" + std::string(100, '[') + "\"", 1, true},
        {"[\"\\\"[[[\"]", 1, true},     // an escaped quote does not end the string
        {"[\"\\\\\",[[]]]", 2, false},  // an escaped backslash does
        {"]]]]" + nested(2), 2, true},  // stray closers do not lend depth
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonDepthWithin(c.text, c.limit), c.within) << c.text.substr(0, 80);
    EXPECT_TRUE(parseJsonBody(nested(40), 32).is_discarded());
    EXPECT_EQ(parseJsonBody(nested(3)).dump(), "[[[]]]");
}

class DeepJson : public AccountsFixture {
protected:
    DeepJson() {
        // Big enough for nesting that overflows any thread's stack when a value recurses.
        settings.http.maxBodyBytes = 2 * 1024 * 1024;
        settings.http.maxWebSocketMessageBytes = 2 * 1024 * 1024;
    }
};

TEST_F(DeepJson, IsRefusedAtEveryDoorAndTheServerStaysUp) {
    start();
    std::string id = signUp("deep.player");
    std::string access = accessToken("deep.player");
    std::string idToken = signIn(access).value("id_token", "");
    const std::string deep = nested(800'000);

    auto put = probe->request("PUT", "/db/users/" + id + "/X.json", deep, "application/json",
                              bearer(idToken));
    EXPECT_EQ(put.status, 400u);
    EXPECT_EQ(parsed(put)["error"]["code"], "bad_json");

    auto invite = post("/me/apprequests", "{\"message\": \"hi\", \"to\": " + deep + "}",
                       "application/json", bearer(access));
    EXPECT_EQ(invite.status, 400u);
    EXPECT_EQ(post("/auth/signin", "{\"access_token\": " + deep + "}", "application/json").status,
              400u);

    test::DbClient socket(web->port(), idToken);
    ASSERT_TRUE(socket.open());
    socket.sendText("{\"op\": \"set\", \"id\": 1, \"path\": \"users/" + id +
                    "/X\", \"value\": " + deep + "}");
    auto refused = socket.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"]["code"], "bad_json");
    // The same socket and the server go on.
    auto written = socket.set("users/" + id + "/X", "fine");
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["ok"], true);
    EXPECT_EQ(probe->get("/healthz").status, 200u);
    EXPECT_NE(serverMetrics().render().find("json_refused_total{reason=\"too_deep\"}"),
              std::string::npos);
}

}  // namespace
}  // namespace hs::server
