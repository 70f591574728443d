// Form bodies as the game's clients and browsers encode them, and the ones to refuse.
#include <gtest/gtest.h>

#include "server/http/form.hpp"

namespace hs::server {
namespace {

TEST(Form, DecodesEachPartOnceAndRefusesWhatAQueryValueMayNotHold) {
    using Fields = std::map<std::string, std::string>;
    struct Case {
        std::string body;
        std::optional<Fields> fields;
    };
    // Empty pairs are skipped, and a name without "=" gets an empty value. "%252F" is decoded
    // once, to "%2F". A repeated name refuses the whole form instead of choosing one value.
    const Case cases[] = {
        {"", Fields{}},
        {"a=1&b=two+words&c=%2B%26%3D", Fields{{"a", "1"}, {"b", "two words"}, {"c", "+&="}}},
        {"&&a=&b", Fields{{"a", ""}, {"b", ""}}},
        {"name=J%C3%BCrgen", Fields{{"name", "J\xc3\xbcrgen"}}},
        {"a=%252F", Fields{{"a", "%2F"}}},
        {"a=1&a=2", std::nullopt},
        {"a=%zz", std::nullopt},
        {"a=%0a", std::nullopt},
        {"a=%ff", std::nullopt},
        {"%00=x", std::nullopt},
        {"a=" + std::string(17, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        // With a limit of 16, the last row's 17 characters are one too many.
        auto fields = parseForm(c.body, 16, error);
        EXPECT_EQ(fields, c.fields) << c.body;
        // The error text must be set exactly when the form is refused.
        EXPECT_EQ(error.empty(), c.fields.has_value()) << c.body << ": " << error;
    }
}

}  // namespace
}  // namespace hs::server
