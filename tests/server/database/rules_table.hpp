/*
 * Runs one ordered list of reads and writes twice, first as raw HTTP requests and then through
 * DbClient, and compares each answer with the status in its row. Both passes work on the same
 * server data, so a row sees what earlier rows wrote. Between the passes four values are read back
 * to show that refused writes left no trace. The friendship between owner and friend must already
 * exist on the server, since nothing here creates it.
 */
#pragma once
// The database's access rules as one table, run over REST and over the WebSocket against a
// server on `port`, with ID tokens for the owner of record "users/<owner>", a friend of the
// owner, a stranger, and tokens that are expired or forged.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "db_client.hpp"
#include "support/http_probe.hpp"

namespace hs::test {

struct RuleActors {
    std::string owner, friendOf, stranger;  // account user ids
    // Looked up by the actor names in the table. An actor without an entry, such as "none", is
    // sent without a token.
    std::map<std::string, std::string>
        tokens;  // "owner", "friend", "stranger", "expired", "forged"
};

inline void checkRulesTable(std::uint16_t port, const RuleActors& who) {
    const std::string own = "users/" + who.owner + "/";
    const std::string slot = own + "ChallengeData/";
    struct Case {
        std::string actor, method, path, value;
        unsigned status;
    };
    // Order matters. The owner writes "myid" and "Free" first and the friend then overwrites them,
    // which is what the read-back below expects. 401 stands for a missing or bad token, 403 for a
    // good token without the right. A friend may put just their own id into SenderID: the
    // stranger's id, "myid" and their own id with a trailing space are all refused.
    const Case cases[] = {
        {"owner", "PUT", own + "OnlineStatus", "Online", 200},
        {"owner", "PUT", own + "PlayerName", "Max", 200},
        {"owner", "PUT", slot + "SenderID", "myid", 200},
        {"owner", "PUT", slot + "ChallengeStatus", "Free", 200},
        {"owner", "PUT", "users/" + who.owner, "whole record", 403},
        {"owner", "PUT", "users", "everything", 403},
        {"owner", "PUT", "other/" + who.owner + "/X", "x", 403},
        {"owner", "PUT", "users/" + who.friendOf + "/OnlineStatus", "Offline", 403},
        {"friend", "PUT", slot + "ChallengeStatus", "NewChallenge", 200},
        {"friend", "PUT", slot + "SenderID", who.friendOf, 200},
        {"friend", "PUT", slot + "ServerConfig", who.friendOf + who.owner, 200},
        {"friend", "PUT", slot + "SenderID", who.stranger, 403},
        {"friend", "PUT", slot + "SenderID", "myid", 403},
        {"friend", "PUT", slot + "SenderID", who.friendOf + " ", 403},
        {"friend", "PUT", own + "OnlineStatus", "Offline", 403},
        {"friend", "PUT", slot + "Other", "x", 403},
        {"friend", "PUT", own + "ChallengeData", "x", 403},
        {"friend", "PUT", slot + "ChallengeStatus/Deeper", "x", 403},
        {"stranger", "PUT", slot + "ChallengeStatus", "NewChallenge", 403},
        {"stranger", "PUT", slot + "SenderID", who.stranger, 403},
        {"stranger", "PUT", slot + "ServerConfig", "room", 403},
        {"stranger", "PUT", "users/" + who.stranger + "/OnlineStatus", "Online", 200},
        {"none", "PUT", own + "OnlineStatus", "Offline", 401},
        {"expired", "PUT", own + "OnlineStatus", "Offline", 401},
        {"forged", "PUT", own + "OnlineStatus", "Offline", 401},
        {"owner", "GET", own + "OnlineStatus", "", 200},
        {"friend", "GET", own + "OnlineStatus", "", 200},
        {"stranger", "GET", slot + "ChallengeStatus", "", 200},
        {"none", "GET", own + "OnlineStatus", "", 401},
        {"expired", "GET", own + "OnlineStatus", "", 401},
        {"forged", "GET", own + "OnlineStatus", "", 401},
    };
    // Gives an empty string for an unknown actor, which both passes take to mean "send no token".
    auto tokenOf = [&](const std::string& actor) {
        auto found = who.tokens.find(actor);
        return found == who.tokens.end() ? std::string() : found->second;
    };
    for (const Case& c : cases) {
        // The value travels as a JSON string, so Online becomes 8 bytes with its quotes, and
        // Content-Length has to count those.
        std::string body = nlohmann::json(c.value).dump();
        std::string raw = c.method + " /db/" + c.path + ".json HTTP/1.1\r\nHost: h\r\n";
        if (!tokenOf(c.actor).empty()) raw += "Authorization: Bearer " + tokenOf(c.actor) + "\r\n";
        if (c.method == "PUT") raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        auto reply = HttpProbe(port).send(raw + "\r\n" + (c.method == "PUT" ? body : ""));
        EXPECT_EQ(reply.status, c.status) << "REST " << c.actor << " " << c.method << " " << c.path
                                          << " = " << c.value << ": " << reply.body;
    }
    // Only the allowed writes took effect.
    std::string reader = tokenOf("stranger");
    // Reads as the stranger, because a valid token is enough to read. The body is raw JSON, so the
    // expected strings below carry their quotes.
    auto valueAt = [&](const std::string& path) {
        return HttpProbe(port)
            .get("/db/" + path + ".json", {{"Authorization", "Bearer " + reader}})
            .body;
    };
    EXPECT_EQ(valueAt(slot + "SenderID"), "\"" + who.friendOf + "\"");
    EXPECT_EQ(valueAt(slot + "ChallengeStatus"), "\"NewChallenge\"");
    EXPECT_EQ(valueAt(own + "OnlineStatus"), "\"Online\"");
    // The refused write created nothing, and a path without a value reads as JSON null.
    EXPECT_EQ(valueAt(slot + "Other"), "null");

    // The same verdicts over the WebSocket, where an upgrade without a valid token is refused
    // and a socket that has not authenticated is answered 401 per op.
    for (const Case& c : cases) {
        std::string token = tokenOf(c.actor);
        DbClient client(port, token);
        // These two never get a socket, so there is no operation to judge. "none" goes on: its
        // socket opens and the operation itself is answered.
        if (c.actor == "expired" || c.actor == "forged") {
            EXPECT_FALSE(client.open()) << c.actor;
            EXPECT_EQ(DbClient::upgradeStatus(port, token), 401u) << c.actor;
            continue;
        }
        auto reply = c.method == "PUT" ? client.set(c.path, c.value) : client.get(c.path);
        // Fatal, because the next line dereferences the reply; one missing answer ends the whole
        // table.
        ASSERT_TRUE(reply) << "socket " << c.actor << " " << c.path;
        std::string code = reply->contains("error") ? (*reply)["error"]["code"] : "ok";
        // Any status other than 200 and 401 maps to "forbidden", so a row with a new status needs
        // its own branch here.
        const char* expected = c.status == 200   ? "ok"
                               : c.status == 401 ? "unauthorized"
                                                 : "forbidden";
        EXPECT_EQ(code, expected) << "socket " << c.actor << " " << c.method << " " << c.path
                                  << " = " << c.value;
    }
}

}  // namespace hs::test
