// The social network's sign-in dialog and friend picker, drawn with the engine's widgets and
// driven the way a script or a player drives them: typing into fields and pressing buttons.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "platform/input.hpp"
#include "platform/services/widget_social_dialogs.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/ui_query.hpp"
#include "scenes/screen_overlays.hpp"

namespace hs {
namespace {

using test::EngineFixture;

class SocialDialogs : public ::testing::Test, public EngineFixture {
protected:
    SocialDialogs() {
        installScreenOverlays();  // the dialogs as the game lays them out
        open([](Scene&) {});
    }
    void type(const char* field, const std::string& text) {
        GameObject* o = find(field);
        ASSERT_TRUE(o && o->getComponent<InputField>()) << field;
        o->getComponent<InputField>()->setText(text);
    }
    std::string label(const char* name) {
        GameObject* o = find(name);
        return o && o->getComponent<Label>() ? o->getComponent<Label>()->text : "<none>";
    }
};

TEST_F(SocialDialogs, TheSignInDialogSubmitsWhatWasTypedShowsErrorsAndNeverShowsThePassword) {
    WidgetSignInDialog dialog(engine);
    std::vector<std::string> seen;
    dialog.open(
        [&](const SignInForm& f) {
            seen.push_back(f.username + "/" + f.password + (f.createAccount ? " new" : "") +
                           (f.displayName.empty() ? "" : " as " + f.displayName));
        },
        [&] { seen.push_back("cancel"); });
    frames(1);
    ASSERT_TRUE(dialog.isOpen());
    type("SignInUserName", "ann");
    type("SignInPassword", "s3cret");
    EXPECT_TRUE(pressHandler("SignIn").pressed);
    dialog.setBusy(true);
    EXPECT_FALSE(pressHandler("CreateAccount").pressed) << "busy: the buttons wait";
    EXPECT_TRUE(pressHandler("CancelSignIn").pressed) << "but Cancel does, for a slow server";
    dialog.showError("Wrong user name or password.");
    EXPECT_EQ(label("SignInError"), "Wrong user name or password.");
    type("SignInDisplayName", "Ann Lee");
    EXPECT_TRUE(pressHandler("CreateAccount").pressed);
    EXPECT_TRUE(pressHandler("CancelSignIn").pressed);
    EXPECT_EQ(seen, (std::vector<std::string>{"ann/s3cret", "cancel", "ann/s3cret new as Ann Lee",
                                              "cancel"}));

    EXPECT_EQ(find("SignInPassword")->getComponent<InputField>()->shownText(), "******");
    EXPECT_EQ(find("SignInUserName")->getComponent<InputField>()->shownText(), "ann");

    // The back key is the dialog's Cancel, and reaches nothing under the dialog.
    Input::tapKey("Escape");
    frames(1);
    EXPECT_EQ(seen.back(), "cancel");
    EXPECT_EQ(seen.size(), 5u);

    dialog.close();
    frames(1);
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(find("SignInDialog"), nullptr);
    EXPECT_FALSE(pressHandler("SignIn").pressed);
}

TEST_F(SocialDialogs, TheFriendPickerSendsTheTickedFriendsOnly) {
    WidgetFriendPicker picker(engine);
    std::vector<std::vector<std::string>> sent;
    int cancelled = 0;
    picker.open(
        "Hide & Seek", "Play with me", {{"1002", "Bo"}, {"1003", "Cy"}, {"1004", "Di"}},
        [&](const std::vector<std::string>& ids) { sent.push_back(ids); }, [&] { ++cancelled; });
    frames(1);
    GameObject* row = find("FriendPickerRow1");
    ASSERT_NE(row, nullptr);
    Transform* caption = row->transform().find("FriendPickerRowText");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->gameObject().getComponent<Label>()->text, "Cy");
    EXPECT_EQ(find("FriendPickerRow3"), nullptr) << "one row a friend";
    EXPECT_EQ(find("FriendPickerEmpty"), nullptr) << "shown only when nobody can be invited";
    EXPECT_TRUE(pressHandler("SendInvite").pressed);
    EXPECT_TRUE(sent.empty()) << "nobody ticked yet";
    EXPECT_TRUE(pressHandler("FriendPickerRow2/Toggle").pressed);
    EXPECT_TRUE(pressHandler("FriendPickerRow0/Toggle").pressed);
    EXPECT_TRUE(pressHandler("FriendPickerRow2/Toggle").pressed);  // ticked off again
    EXPECT_TRUE(pressHandler("SendInvite").pressed);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::vector<std::string>{"1002"});
    EXPECT_TRUE(pressHandler("CancelInvite").pressed);
    EXPECT_EQ(cancelled, 1);
}

}  // namespace
}  // namespace hs
