// Every button of the shipped scenes, shown or not, is bound to a handler its target has:
// a misspelt handler name would otherwise only be found by pressing that button.
#include <gtest/gtest.h>

#include "app_free_runtime.hpp"
#include "platform/ui/button.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs {
namespace {

class ButtonHandlers : public ::testing::TestWithParam<int> {};

TEST_P(ButtonHandlers, EveryButtonCallsAHandlerThatExists) {
    test::Runtime rt;
    std::string error;
    ASSERT_TRUE(registerGameContent(rt.engine, {}, error)) << error;
    ASSERT_TRUE(rt.engine.openScene(GetParam()));
    rt.frames(1);  // behaviours register their handlers when created
    int buttons = 0;
    rt.engine.forEachObject([&](GameObject& o) {
        for (Button* b : o.getComponents<Button>()) {
            ++buttons;
            Behaviour* target = b->target();
            if (!target) {
                ADD_FAILURE() << o.name << ": bound to no behaviour";
                continue;
            }
            EXPECT_TRUE(target->hasHandler(b->handlerName()))
                << o.name << ": " << target->gameObject().name << " has no handler \""
                << b->handlerName() << "\"";
        }
        return false;
    });
    EXPECT_GT(buttons, 10) << "the scene's buttons were not found";
}

INSTANTIATE_TEST_SUITE_P(Menu_Jungle_Island, ButtonHandlers, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace hs
