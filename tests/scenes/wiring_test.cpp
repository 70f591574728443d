// The shipped scenes hand every behaviour the references it requires, and every
// field a screen file binds holds the widget at its path once the builder is done:
// starting the menu and both gameplay scenes, and making every character, logs no
// mis-wiring.
#include <gtest/gtest.h>

#include "app_free_runtime.hpp"
#include "platform/log.hpp"

namespace hs {
namespace {

class Wiring : public ::testing::TestWithParam<int> {};

TEST_P(Wiring, TheShippedSceneStartsWithNoMissingReference) {
    test::Runtime rt;
    std::string error;
    ASSERT_TRUE(registerGameContent(rt.engine, {}, error)) << error;
    log::Capture capture;
    ASSERT_TRUE(rt.engine.openScene(GetParam()));
    rt.frames(30);  // the match creates its characters from templates
    for (const std::string& line : capture.lines())
        EXPECT_EQ(line.find("Mis-wired"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Menu_Jungle_Island, Wiring, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace hs
