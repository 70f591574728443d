#pragma once
// Answers the social network's sign-in dialog as a player would, for bots and tests: each
// time the dialog opens it types the account into the dialog's fields and presses Sign in in
// the next frame. A refused sign-in is answered with Cancel, so an unattended run goes on
// signed out instead of waiting for ever.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/social_dialogs.hpp"

namespace hs {

class SignInAnswerer final : public SignInDialog {
public:
    SignInAnswerer(SignInDialog& dialog, std::string user, std::string password)
        : dialog_(dialog), user_(std::move(user)), password_(std::move(password)) {}

    // The first line of `file`; nullopt (and `error`) when it cannot be read or is empty.
    static std::optional<std::string> readPassword(const std::filesystem::path& file,
                                                   std::string& error);

    void open(std::function<void(const SignInForm&)> onSubmit,
              std::function<void()> onCancel) override;
    void setBusy(bool busy) override { dialog_.setBusy(busy); }
    void showError(const std::string& text) override;
    void close() override { dialog_.close(); }
    bool isOpen() const override { return dialog_.isOpen(); }

private:
    SignInDialog& dialog_;
    std::string user_, password_;
    int opening_ = 0;  // a press meant for an earlier opening is dropped
};

}  // namespace hs
