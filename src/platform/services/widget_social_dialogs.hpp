#pragma once
// The social network's own screens drawn with the engine's widgets, over every scene: the
// sign-in dialog (user name, password, Sign in, Create account, Cancel, and a line for what
// went wrong) and the invite's friend picker (one row per friend to tick, Send, Cancel). Both
// are inspectable and pressable headless like any other widget. Their layouts are the
// overlays "SignInDialog", "FriendPicker" and "FriendPickerRow" (OverlayLayouts).
#include <memory>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/engine.hpp"
#include "platform/services/social_dialogs.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class SignInDialogView : public Behaviour {
public:
    SignInDialogView();
    static const ScreenFields& screenFields();
    Ref<InputField> userName;
    Ref<InputField> password;
    Ref<InputField> displayName;
    Ref<Label> error;
    // Sign in, Create account and Cancel; Cancel last: it alone stays usable while busy.
    std::vector<Button*> buttons;
    std::function<void(const SignInForm&)> onSubmit;
    std::function<void()> onCancel;

    void SignIn();
    void CreateAccount();
    void CancelSignIn();

private:
    void submit(bool createAccount);
};

class WidgetSignInDialog final : public SignInDialog {
public:
    explicit WidgetSignInDialog(Engine& engine) : engine_(engine) {}
    ~WidgetSignInDialog() override;
    void open(std::function<void(const SignInForm&)> onSubmit,
              std::function<void()> onCancel) override;
    void setBusy(bool busy) override;
    void showError(const std::string& text) override;
    void close() override;
    bool isOpen() const override { return bool(view_); }

private:
    Engine& engine_;
    Ref<SignInDialogView> view_;
};

// One friend's row of the picker: tapped, it ticks or unticks the friend.
class FriendPickerRow : public Behaviour {
public:
    FriendPickerRow();
    static const ScreenFields& screenFields();
    Ref<Button> face;
    Ref<Label> caption;
    std::function<void()> onToggle;

    void Toggle();
};

class FriendPickerView : public Behaviour {
public:
    FriendPickerView();
    static const ScreenFields& screenFields();
    Ref<Label> title;
    Ref<Label> message;
    Ref<GameObject> rowList;    // the rows are made in it, one per friend
    Ref<GameObject> noFriends;  // shown when there is nobody to invite
    Color rowColor;
    Color chosenColor{0.2f, 0.6f, 0.35f, 1};

    std::vector<PickableFriend> friends;
    std::vector<bool> chosen;
    std::vector<FriendPickerRow*> rows;
    std::function<void(const std::vector<std::string>&)> onSend;
    std::function<void()> onCancel;

    void toggle(std::size_t row);
    void SendInvite();
    void CancelInvite();
};

class WidgetFriendPicker final : public FriendPicker {
public:
    explicit WidgetFriendPicker(Engine& engine) : engine_(engine) {}
    ~WidgetFriendPicker() override;
    void open(const std::string& title, const std::string& message,
              const std::vector<PickableFriend>& friends,
              std::function<void(const std::vector<std::string>&)> onSend,
              std::function<void()> onCancel) override;
    void close() override;
    bool isOpen() const override { return bool(view_); }

private:
    Engine& engine_;
    Ref<FriendPickerView> view_;
};

}  // namespace hs
