#pragma once
// The screens the social network client shows over the game: its sign-in dialog and the friend
// picker of an invite. The client decides what happens; a dialog only asks and reports.
#include <functional>
#include <string>
#include <vector>

namespace hs {

struct SignInForm {
    std::string username;
    std::string password;
    bool createAccount = false;  // make the account first, then sign in with it
    std::string displayName;     // a new account's name as friends see it; "": the user name
};

class SignInDialog {
public:
    virtual ~SignInDialog() = default;
    virtual void open(std::function<void(const SignInForm&)> onSubmit,
                      std::function<void()> onCancel) = 0;
    // While busy the dialog refuses input; showError ends busy and says what went wrong.
    virtual void setBusy(bool busy) = 0;
    virtual void showError(const std::string& text) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

struct PickableFriend {
    std::string id;
    std::string name;
};

class FriendPicker {
public:
    virtual ~FriendPicker() = default;
    // onSend receives the chosen ids (at least one).
    virtual void open(const std::string& title, const std::string& message,
                      const std::vector<PickableFriend>& friends,
                      std::function<void(const std::vector<std::string>&)> onSend,
                      std::function<void()> onCancel) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

}  // namespace hs
