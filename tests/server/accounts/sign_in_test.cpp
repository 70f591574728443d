// The sign-in service: a social access token becomes a sign-in user and a signed ID token,
// refresh tokens renew it once each, and the database's caller directory believes only
// tokens this server signed. Accounts and the signing secret survive a restart.
#include <jwt.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>

#include "accounts_fixture.hpp"
#include "server/auth/id_tokens.hpp"

namespace hs::server {
namespace {

class SignInService : public OnEachStore<AccountsFixture> {};
HS_ON_EACH_STORE(SignInService);

// The middle part of a JWT, decoded.
nlohmann::json claimsOf(const std::string& token) {
    // The payload lies between the first and the last dot: in "aa.bbb.cc" they are at 2 and 6, and
    // substr(3, 3) gives "bbb".
    auto first = token.find('.'), second = token.rfind('.');
    std::string part = token.substr(first + 1, second - first - 1);
    // JWTs use the URL-safe base64 alphabet; this maps its two special characters to the standard
    // ones that kAlphabet holds.
    for (char& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (part.size() % 4) part += '=';
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    int bits = 0, value = 0;
    for (char c : part) {
        if (c == '=') break;
        // Each character adds six bits, and a byte is taken whenever eight are waiting. For "ey"
        // the values are 30 and 50: 30 * 64 + 50 = 1970 with 12 bits, and 1970 >> 4 = 123, which
        // is "{". Four bits stay for the next character, and the mask drops those already used.
        value = value << 6 | static_cast<int>(kAlphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            text += static_cast<char>((value >> bits) & 0xff);
        }
    }
    // Parsing without exceptions yields a discarded value for bad JSON, so a broken token fails
    // the caller's comparison and not the helper.
    return nlohmann::json::parse(text, nullptr, false);
}

// A token with our claims and key but another HMAC: only someone with the secret could make it,
// yet the algorithm is pinned all the same.
std::string signedWithHs512(const std::string& dataDir, const Caller& caller, std::int64_t now) {
    // The secret is stored as one line of hex, which must decode into the 32 key bytes below.
    std::ifstream in(IdTokens::secretFile(dataDir));
    std::string hex;
    std::getline(in, hex);
    unsigned char key[32];
    std::size_t length = 0;
    EXPECT_EQ(sodium_hex2bin(key, sizeof key, hex.data(), hex.size(), nullptr, &length, nullptr),
              0);
    jwt_t* jwt = nullptr;
    jwt_new(&jwt);
    jwt_add_grant(jwt, "iss", "hideandseek");
    jwt_add_grant(jwt, "sub", caller.uid.c_str());
    jwt_add_grant(jwt, "social_id", caller.socialId.c_str());
    jwt_add_grant_int(jwt, "iat", now);
    jwt_add_grant_int(jwt, "exp", now + 600);
    jwt_set_alg(jwt, JWT_ALG_HS512, key, sizeof key);
    char* text = jwt_encode_str(jwt);
    // jwt_encode_str allocates its text, so it is copied before being freed; a null result becomes
    // an empty string.
    std::string out = text ? text : "";
    std::free(text);
    jwt_free(jwt);
    return out;
}

TEST_P(SignInService, AnAccessTokenBecomesAUserWithASignedIdTokenThatTheDatabaseBelieves) {
    start();
    std::string id = signUp("ann");
    json user = signIn(accessToken("ann"));
    std::string uid = user.value("uid", "");
    EXPECT_EQ(uid.size(), 28u);
    EXPECT_NE(uid, id) << "the sign-in id is the service's own";
    EXPECT_EQ(user["display_name"], "ann Display");
    EXPECT_EQ(user["photo_url"],
              "http://127.0.0.1:" + std::to_string(web->port()) + "/" + id + "/picture");
    EXPECT_EQ(user["expires_in"], 3600);
    EXPECT_EQ(probe->get("/" + id + "/picture").status, 200u);

    std::string idToken = user["id_token"];
    json claims = claimsOf(idToken);
    EXPECT_EQ(claims["sub"], uid);
    EXPECT_EQ(claims["social_id"], id);
    EXPECT_EQ(claims["iss"], "hideandseek");
    EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 3600);
    auto caller = web->callers().verify(idToken);
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->uid, uid);
    EXPECT_EQ(caller->socialId, id);

    EXPECT_EQ(signIn(accessToken("ann"))["uid"], uid) << "one sign-in id per account";
}

TEST_P(SignInService, ARefreshTokenWorksOnceAndOutlivesTheSocialLogout) {
    start();
    signUp("ann");
    std::string access = accessToken("ann");
    json user = signIn(access);
    probe->request("DELETE", "/me/permissions", "", "", bearer(access));

    auto refresh = [&](const std::string& token) {
        return post("/auth/refresh", json{{"refresh_token", token}}.dump(), "application/json");
    };
    auto renewed = refresh(user["refresh_token"]);
    ASSERT_EQ(renewed.status, 200u) << renewed.body;
    json next = parsed(renewed);
    EXPECT_EQ(next["uid"], user["uid"]);
    EXPECT_NE(next["refresh_token"], user["refresh_token"]);
    EXPECT_GT(next["expires_in"].get<double>(), 0);
    EXPECT_TRUE(web->callers().verify(next["id_token"].get<std::string>()));

    auto again = refresh(user["refresh_token"]);
    EXPECT_EQ(again.status, 401u) << "a used refresh token is spent";
    EXPECT_EQ(parsed(again)["error"]["code"], "invalid_token");
    // Someone holds a copy of a spent token: the whole chain of that sign-in ends.
    EXPECT_EQ(refresh(next["refresh_token"]).status, 401u) << "revoked with the reused one";
    EXPECT_EQ(refresh(signIn(accessToken("ann"))["refresh_token"]).status, 200u)
        << "a new sign-in starts a new chain";
}

TEST_P(SignInService, TheCallerDirectoryRefusesForgedOtherAndExpiredTokens) {
    start();
    std::string id = signUp("ann");
    json user = signIn(accessToken("ann"));
    std::string good = user["id_token"];
    ASSERT_TRUE(web->callers().verify(good));

    std::string otherDir = test::scratchDir("other-secret");
    std::string error;
    auto stranger = IdTokens::open(otherDir, error);
    ASSERT_TRUE(stranger) << error;
    auto mine = IdTokens::open(dataDir, error);
    ASSERT_TRUE(mine) << error;
    std::int64_t now = AccountsService::now();
    Caller caller{user["uid"], id};

    std::string flipped = good;
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    std::string header = good.substr(0, good.find('.'));
    std::string body = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
    // {"alg":"none","typ":"JWT"}
    std::string unsigned_ = "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0." + body + ".";
    const std::pair<std::string, std::string> refused[] = {
        {"", "empty"},
        {"not.a.jwt", "garbage"},
        {flipped, "a changed signature"},
        {unsigned_, "alg none"},
        {header + ".e30." + good.substr(good.rfind('.') + 1), "other claims, old signature"},
        {stranger->sign(caller, now, now + 3600), "another server's secret"},
        {mine->sign(caller, now - 7200, now - 1), "expired"},
        {signedWithHs512(dataDir, caller, now), "HS512"},
        {std::string(5000, 'a'), "huge"},
    };
    for (const auto& [token, why] : refused) EXPECT_FALSE(web->callers().verify(token)) << why;
    EXPECT_TRUE(web->callers().verify(mine->sign(caller, now, now + 60)));
}

TEST_P(SignInService, FriendshipsAreAskedBothWays) {
    start();
    std::string a = signUp("ann"), b = signUp("bob"), c = signUp("cyd");
    befriend(a, b);
    auto ask = [&](const std::string& x, const std::string& y) {
        std::promise<bool> answer;
        web->callers().areFriends(x, y, [&](bool friends) { answer.set_value(friends); });
        return answer.get_future().get();
    };
    EXPECT_TRUE(ask(a, b));
    EXPECT_TRUE(ask(b, a));
    EXPECT_FALSE(ask(a, c));
    EXPECT_FALSE(ask(a, a));
    web->stores().accounts().unfriend(b, a);
    EXPECT_FALSE(ask(a, b));
}

TEST_P(SignInService, ARestartKeepsAccountsAndTheSecretSoEarlierTokensStillWork) {
    start();
    std::string id = signUp("ann");
    std::string access = accessToken("ann");
    json user = signIn(access);
    struct stat info {};
    ASSERT_EQ(::stat(IdTokens::secretFile(dataDir).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(IdTokens::secretFile(dataDir));
    std::string secret;
    std::getline(in, secret);
    EXPECT_EQ(secret.size(), 64u);
    stop();

    start();
    auto caller = web->callers().verify(user["id_token"].get<std::string>());
    ASSERT_TRUE(caller) << "an ID token signed before the restart";
    EXPECT_EQ(caller->socialId, id);
    EXPECT_EQ(get("/me", access).status, 200u);
    EXPECT_EQ(parsed(login("ann"))["user_id"], id);
    EXPECT_EQ(signIn(access)["uid"], user["uid"]);
    EXPECT_EQ(post("/auth/refresh", json{{"refresh_token", user["refresh_token"]}}.dump(),
                   "application/json")
                  .status,
              200u);
    std::ifstream again(IdTokens::secretFile(dataDir));
    std::string kept;
    std::getline(again, kept);
    EXPECT_EQ(kept, secret);
}

TEST_P(SignInService, ASecretFileOthersCanReadIsMadePrivateAndADamagedOneStopsTheStart) {
    start();
    json user = signIn((signUp("ann"), accessToken("ann")));
    stop();
    std::string file = IdTokens::secretFile(dataDir);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    start();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(web->callers().verify(user["id_token"].get<std::string>()));
    stop();

    std::ofstream(file, std::ios::trunc) << "not hex\n";
    try {
        WebServices broken(settings, dataDir, metrics);
        ADD_FAILURE() << "a damaged secret must stop the start";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("id-token-secret is damaged"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace hs::server
