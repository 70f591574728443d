#include <gtest/gtest.h>

#include "server/http/percent.hpp"
#include "server/http/router.hpp"

namespace hs::server {
namespace {

TEST(PercentDecode, DecodesOnceAndRefusesWhatNoServiceWants) {
    struct Case {
        const char* encoded;
        DecodeError error;
        const char* decoded;
    };
    // The limit counts decoded bytes, not the text as sent: "%F0%9F%99%88" is 12 characters long
    // but decodes to 4 bytes and passes, while eleven plain digits are too long. "%C3" fails
    // because it begins a two-byte character that never ends.
    const Case cases[] = {
        {"Bob%201234", DecodeError::None, "Bob 1234"},
        {"a%2Fb", DecodeError::None, "a/b"},
        {"a%252Fb", DecodeError::None, "a%2Fb"},  // once, not twice
        {"a+b", DecodeError::None, "a+b"},        // a path's plus is a plus
        {"%3C%26%22%27", DecodeError::None, "<&\"'"},
        {"J%C3%BCrgen", DecodeError::None, "J\xc3\xbcrgen"},
        {"%F0%9F%99%88", DecodeError::None, "\xf0\x9f\x99\x88"},
        {"%zz", DecodeError::BadEscape, ""},
        {"abc%4", DecodeError::BadEscape, ""},
        {"abc%", DecodeError::BadEscape, ""},
        {"a%00b", DecodeError::ControlCharacter, ""},
        {"a%0Ab", DecodeError::ControlCharacter, ""},
        {"a%7F", DecodeError::ControlCharacter, ""},
        {"%C3", DecodeError::InvalidUtf8, ""},
        {"%C0%AF", DecodeError::InvalidUtf8, ""},        // overlong "/"
        {"%ED%A0%80", DecodeError::InvalidUtf8, ""},     // a surrogate
        {"%F4%90%80%80", DecodeError::InvalidUtf8, ""},  // past U+10FFFF
        {"%FF", DecodeError::InvalidUtf8, ""},
        {"0123456789", DecodeError::None, "0123456789"},
        {"01234567890", DecodeError::TooLong, ""},
    };
    for (const Case& c : cases) {
        Decoded d = percentDecode(c.encoded, 10);
        EXPECT_EQ(d.error, c.error) << c.encoded;
        // On an error just the kind is compared; the empty text in those rows is a filler.
        if (c.error == DecodeError::None) {
            EXPECT_EQ(d.text, c.decoded) << c.encoded;
        }
    }
    // The third argument turns a plus into a space, as query strings need; without it the plus
    // stays.
    EXPECT_EQ(percentDecode("a+b", 10, true).text, "a b");
}

TEST(PercentEncode, RoundTripsAnyText) {
    std::string text = "a/b c<&>\"'%+\xc3\xa9";
    std::string encoded = percentEncode(text);
    // A bare slash would split the text into two path segments.
    EXPECT_EQ(encoded.find('/'), std::string::npos);
    EXPECT_EQ(percentDecode(encoded, 100).text, text);
}

Request requestFor(const char* method, const char* path) {
    Request r;
    r.methodName = method;
    r.path = path;
    return r;
}

TEST(Router, MatchesByShapeThenMethodAndDecodesParameters) {
    Router router(64);
    // Never run here, because match() picks a route without calling its handler.
    auto answer = [](const Request&) { return Response::text("x"); };
    // ":secret" is not part of the parameter's name, which stays "code". A "*" as in "{path*}"
    // takes the rest of the path, slashes included.
    router.add("GET", "/lb/{code:secret}/add/{name}/{score}", answer);
    router.add("GET", "/lb/{code}/xml/{count}", answer);
    router.add("PUT", "/db/{path*}", answer);

    // The path is split before it is decoded, so "a%2Fb" stays one segment and yields the name
    // "a/b".
    Request add = requestFor("GET", "/lb/w%20c/add/a%2Fb/12");
    auto m = router.match(add, false);
    ASSERT_NE(m.route, nullptr);
    EXPECT_EQ(m.route->pattern, "/lb/{code:secret}/add/{name}/{score}");
    EXPECT_EQ(add.param("code"), "w c");
    EXPECT_EQ(add.param("name"), "a/b");
    EXPECT_EQ(add.param("score"), "12");

    Request rest = requestFor("PUT", "/db/users/42/Status");
    ASSERT_NE(router.match(rest, false).route, nullptr);
    EXPECT_EQ(rest.param("path"), "users/42/Status");

    struct Case {
        const char* method;
        const char* path;
        unsigned status;
    };
    // A path that fits no shape gives 404, also when a segment is empty. A known shape with
    // another method gives 405, and a parameter that does not decode gives 400. An encoded slash
    // is refused in "{path*}", where it would look like a separator once decoded.
    const Case refused[] = {
        {"GET", "/lb/r/xml", 404},       {"GET", "/lb/r/xml/10/more", 404},
        {"GET", "/nothing", 404},        {"GET", "/lb//xml/10", 404},
        {"POST", "/lb/r/xml/10", 405},   {"GET", "/lb/r/add/%00/1", 400},
        {"GET", "/lb/r/add/%C3/1", 400}, {"PUT", "/db/users/a%2Fb", 400},
        {"GET", "/db/users/42", 405},
    };
    for (const Case& c : refused) {
        Request r = requestFor(c.method, c.path);
        auto result = router.match(r, false);
        EXPECT_EQ(result.route, nullptr) << c.path;
        // Fatal, because the refusal is dereferenced next.
        ASSERT_TRUE(result.refusal) << c.path;
        EXPECT_EQ(result.refusal->status, c.status) << c.method << " " << c.path;
        EXPECT_NE(result.refusal->body.find("\"error\""), std::string::npos);
    }
}

TEST(Router, LogsSecretSegmentsOnlyAsAShortHash) {
    Router router;
    router.add("GET", "/lb/{code:secret}/add/{name}/{score}",
               [](const Request&) { return Response::text(""); });
    Request r = requestFor("GET", "/lb/TopSecretCode/add/Bob/5");
    auto m = router.match(r, false);
    // The route is passed in because its pattern tells which segments are secret; name and score
    // stay readable.
    std::string line = Router::redacted(m.route, r.path);
    EXPECT_EQ(line.find("TopSecretCode"), std::string::npos);
    EXPECT_EQ(line, "/lb/#" + Router::shortHash("TopSecretCode") + "/add/Bob/5");
    EXPECT_EQ(Router::shortHash("TopSecretCode").size(), 8u);
    // Different codes must stay distinguishable in the log.
    EXPECT_NE(Router::shortHash("a"), Router::shortHash("b"));
    // A path no route knows may carry anything: only its first segment is shown.
    EXPECT_EQ(Router::redacted(nullptr, "/lb/TopSecretCode/ad/x"), "/lb/...");
}

}  // namespace
}  // namespace hs::server
