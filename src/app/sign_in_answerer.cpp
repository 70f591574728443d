/*
 * Stands in front of another sign-in dialog and plays the user's part. Opening it, or showing an
 * error, is passed on first; the answer is then posted to the main-thread queue as a task. Each
 * task remembers the opening it was made for and does nothing if the dialog has since closed or
 * been opened again. The tasks hold a plain pointer to this object, so it must outlive them.
 */
#include "app/sign_in_answerer.hpp"

#include <fstream>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/ui_query.hpp"

namespace hs {

namespace {

void press(const std::string& handler) {
    PressOutcome outcome = pressHandler(handler);
    if (!outcome.pressed) log::error("Sign-in answer: " + outcome.error);
}

void type(const char* field, const std::string& text) {
    GameObject* object = find(field);
    InputField* input = object ? object->getComponent<InputField>() : nullptr;
    if (input)
        input->setText(text);
    else
        log::error(std::string("Sign-in answer: the dialog has no field ") + field);
}

}  // namespace

std::optional<std::string> SignInAnswerer::readPassword(const std::filesystem::path& file,
                                                        std::string& error) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        error = file.string() + ": the password file cannot be read";
        return std::nullopt;
    }
    // getline leaves the carriage return of a Windows line ending, which would otherwise become
    // part of the password. Other blanks are kept.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        error = file.string() + ": the password file's first line is empty";
        return std::nullopt;
    }
    return line;
}

void SignInAnswerer::open(std::function<void(const SignInForm&)> onSubmit,
                          std::function<void()> onCancel) {
    dialog_.open(std::move(onSubmit), std::move(onCancel));
    // If the dialog is reopened before the task runs, opening_ is 2 while the task holds 1, and
    // the task is dropped.
    int opening = ++opening_;
    MainThreadQueue::post([this, opening] {
        if (opening != opening_ || !dialog_.isOpen()) return;
        type("SignInUserName", user_);
        type("SignInPassword", password_);
        log::info("Sign-in answer: signing in as " + user_);
        press("SignInDialogView.SignIn");
    });
}

void SignInAnswerer::showError(const std::string& text) {
    dialog_.showError(text);
    log::error("Sign-in answer: refused (" + text + "); cancelling");
    int opening = opening_;
    MainThreadQueue::post([this, opening] {
        if (opening == opening_ && dialog_.isOpen()) press("SignInDialogView.CancelSignIn");
    });
}

}  // namespace hs
