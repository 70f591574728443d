/*
 * Loads small TOML files through loadConfig and checks the ads part of what comes back. One test
 * reads the example configuration and then a file of overrides, the other a series of files with
 * one bad value each. A refused load gives no config and puts its reason in the error string,
 * which the bad-value test searches for the setting's name.
 */
#include <gtest/gtest.h>

#include "app/config.hpp"
#include "run_game.hpp"

namespace hs::test {
namespace {

TEST(AdsConfig, DefaultsAndOverridesFromTheAdsSections) {
    auto dir = scratchDir("ads-config");
    std::string error;
    auto defaults = loadConfig(HS_ASSETS_DIR "/config/example.toml", error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_TRUE(defaults->ads.testAds);
    EXPECT_EQ(defaults->ads.admobInterTestId, "ca-app-pub-3940256099942544/1033173712");
    // 0.5, 1.0, 0.25 and 2.0 are exact in binary, so these doubles can be compared without a
    // tolerance.
    EXPECT_EQ(defaults->ads.local.loadDelaySeconds, 0.5);
    EXPECT_EQ(defaults->ads.local.fillRate, 1.0);
    EXPECT_EQ(defaults->ads.publisherId.size(), 30u);

    writeFile(dir / "ads.toml", R"([ads]
test_ads = false
interstitial_unit = "unit/regular"
fill_rate = 0.25
load_delay = 2
[native_ads]
server = "http://127.0.0.1:9000/"
publisher_id = "abc"
)");
    auto set = loadConfig(dir / "ads.toml", error);
    ASSERT_TRUE(set) << error;
    EXPECT_FALSE(set->ads.testAds);
    EXPECT_EQ(set->ads.admobInter, "unit/regular");
    EXPECT_EQ(set->ads.local.fillRate, 0.25);
    // The file says 2, a TOML integer, so a whole number must be accepted here too.
    EXPECT_EQ(set->ads.local.loadDelaySeconds, 2.0);
    EXPECT_EQ(set->ads.nativeAdServer, "http://127.0.0.1:9000") << "no trailing slash";
}

TEST(AdsConfig, BadValuesAreRefusedNamingTheSetting) {
    struct Case {
        const char* toml;
        const char* named;
    } cases[] = {{"[ads]\nfill_rate = 1.5\n", "ads.fill_rate"},
                 {"[ads]\nload_delay = -1\n", "ads.load_delay"},
                 {"[ads]\ntest_ads = \"yes\"\n", "ads.test_ads"},
                 {"[native_ads]\nserver = \"file:///tmp/x\"\n", "native_ads.server"}};
    auto dir = scratchDir("ads-config-bad");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        writeFile(dir / "bad.toml", c.toml);
        // A fresh string for each case, so that a name left by the case before cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(loadConfig(dir / "bad.toml", error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace hs::test
