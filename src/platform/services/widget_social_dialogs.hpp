#pragma once
// The social network's own screens drawn with the engine's widgets, over every scene: the
// sign-in dialog (user name, password, Sign in, Create account, Cancel, and a line for what
// went wrong) and the invite's friend picker (one row per friend to tick, Send, Cancel). Both
// are inspectable and pressable headless like any other widget.
#include <memory>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/engine.hpp"
#include "platform/services/social_dialogs.hpp"

namespace hs {

class Button;
class InputField;
class Label;

class SignInDialogView : public Behaviour {
public:
    InputField* userName = nullptr;
    InputField* password = nullptr;
    InputField* displayName = nullptr;
    Label* error = nullptr;
    std::vector<Button*> buttons;
    std::function<void(const SignInForm&)> onSubmit;
    std::function<void()> onCancel;

    void awake() override;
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

class FriendPickerView : public Behaviour {
public:
    std::vector<PickableFriend> friends;
    std::vector<bool> chosen;
    std::vector<Button*> rows;
    std::function<void(const std::vector<std::string>&)> onSend;
    std::function<void()> onCancel;

    void awake() override;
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
