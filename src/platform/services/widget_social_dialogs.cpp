#include "platform/services/widget_social_dialogs.hpp"

#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs {

namespace {

// Above the game's own interface, below the ad overlay.
constexpr int kDepth = 900;

struct Frame {
    UiVec2 min, max;  // offsets from the middle of the screen
};

template <class W>
W& place(Scene& scene, const std::string& name, GameObject& parent, Frame frame, int depth) {
    auto& widget = scene.create(name, &parent).addComponent<W>();
    widget.anchorMin = widget.anchorMax = {0.5f, 0.5f};
    widget.offsetMin = frame.min;
    widget.offsetMax = frame.max;
    widget.depth = depth;
    return widget;
}

Label& text(Scene& scene, const std::string& name, GameObject& parent, Frame frame,
            const std::string& content, float size) {
    auto& label = place<Label>(scene, name, parent, frame, kDepth + 2);
    label.text = content;
    label.fontSize = size;
    return label;
}

Button& button(Scene& scene, const std::string& name, GameObject& parent, Frame frame,
               const std::string& caption, Behaviour& target, const std::string& handler,
               Color color = {0.15f, 0.55f, 0.9f, 1}) {
    auto& b = place<Button>(scene, name, parent, frame, kDepth + 2);
    b.color = color;
    b.bind(target, handler);
    auto& label = scene.create(name + "Text", &b.gameObject()).addComponent<Label>();
    label.text = caption;
    label.depth = kDepth + 3;
    return b;
}

// The dimmed screen and the dialog's card; returns the card.
GameObject& card(Scene& scene, const std::string& name, float w, float h) {
    GameObject& root = scene.create(name);
    root.addComponent<UIRoot>().depth = kDepth;
    auto& dim = scene.create(name + "Backdrop", &root).addComponent<TapArea>();  // takes taps
    dim.color = {0, 0, 0, 0.6f};
    dim.depth = kDepth;
    auto& face =
        place<Picture>(scene, name + "Card", root, {{-w / 2, -h / 2}, {w / 2, h / 2}}, kDepth + 1);
    face.color = {0.12f, 0.14f, 0.18f, 1};  // opaque: nothing of the menu reads through it
    return root;
}

void closeObject(Engine& engine, GameObject& object) {
    if (!object.destroyPending()) engine.destroy(object);
    object.setActive(false);  // gone from the screen now; destruction waits for the frame end
}

}  // namespace

void SignInDialogView::awake() {
    handler("SignIn", &SignInDialogView::SignIn);
    handler("CreateAccount", &SignInDialogView::CreateAccount);
    handler("CancelSignIn", &SignInDialogView::CancelSignIn);
}

void SignInDialogView::SignIn() {
    submit(false);
}
void SignInDialogView::CreateAccount() {
    submit(true);
}

void SignInDialogView::submit(bool createAccount) {
    if (userName) userName->focused = false;
    if (password) password->focused = false;
    if (displayName) displayName->focused = false;
    SignInForm form{userName ? userName->text() : "", password ? password->text() : "",
                    createAccount, displayName ? displayName->text() : ""};
    if (onSubmit) onSubmit(form);
}

void SignInDialogView::CancelSignIn() {
    if (auto cancel = onCancel) cancel();
}

WidgetSignInDialog::~WidgetSignInDialog() {
    close();
}

void WidgetSignInDialog::open(std::function<void(const SignInForm&)> onSubmit,
                              std::function<void()> onCancel) {
    close();
    Scene& scene = engine_.persistentScene();
    SignInDialogView* view = nullptr;
    {
        ConstructionScope scope(scene);
        GameObject& root = card(scene, "SignInDialog", 640, 540);
        view = &root.addComponent<SignInDialogView>();
        text(scene, "SignInTitle", root, {{-300, 200}, {300, 255}}, "Sign in", 40);
        auto field = [&](const std::string& name, float y, const std::string& hint) {
            auto& f = place<InputField>(scene, name, root, {{-260, y}, {260, y + 60}}, kDepth + 2);
            f.color = {0.95f, 0.95f, 0.97f, 1};
            f.placeholder = hint;
            f.characterLimit = 64;
            return &f;
        };
        view->userName = field("SignInUserName", 120, "User name");
        view->password = field("SignInPassword", 40, "Password");
        view->password->masked = true;
        // Asked of a new account only; friends see it instead of the user name.
        view->displayName = field("SignInDisplayName", -40, "Display name (new accounts)");
        view->error = &text(scene, "SignInError", root, {{-300, -100}, {300, -55}}, "", 22);
        view->error->color = {1, 0.45f, 0.4f, 1};
        // Cancel last: it alone stays usable while busy.
        view->buttons = {&button(scene, "SignInButton", root, {{-300, -240}, {-110, -160}},
                                 "Sign in", *view, "SignIn"),
                         &button(scene, "CreateAccountButton", root, {{-95, -240}, {135, -160}},
                                 "Create account", *view, "CreateAccount", {0.2f, 0.6f, 0.35f, 1}),
                         &button(scene, "SignInCancelButton", root, {{150, -240}, {300, -160}},
                                 "Cancel", *view, "CancelSignIn", {0.35f, 0.35f, 0.4f, 1})};
    }
    view->onSubmit = std::move(onSubmit);
    view->onCancel = std::move(onCancel);
    view_ = view;
}

void WidgetSignInDialog::setBusy(bool busy) {
    if (!view_) return;
    // Cancel stays usable while a request is out: the player need not wait for a slow server.
    for (Button* b : view_->buttons) b->interactable = !busy || b == view_->buttons.back();
    if (busy) view_->error->text = "Signing in ...";
}

void WidgetSignInDialog::showError(const std::string& text) {
    if (!view_) return;
    setBusy(false);
    view_->error->text = text;
}

void WidgetSignInDialog::close() {
    if (!view_) return;
    view_->onSubmit = nullptr;
    view_->onCancel = nullptr;
    closeObject(engine_, view_->gameObject());
    view_.reset();
}

void FriendPickerView::awake() {
    handler("SendInvite", &FriendPickerView::SendInvite);
    handler("CancelInvite", &FriendPickerView::CancelInvite);
}

void FriendPickerView::toggle(std::size_t row) {
    if (row >= chosen.size()) return;
    chosen[row] = !chosen[row];
    rows[row]->color = chosen[row] ? Color{0.2f, 0.6f, 0.35f, 1} : Color{0.3f, 0.3f, 0.35f, 1};
}

void FriendPickerView::SendInvite() {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < friends.size(); ++i)
        if (chosen[i]) ids.push_back(friends[i].id);
    if (ids.empty()) return;  // Send means nothing until someone is ticked
    if (auto send = onSend) send(ids);
}

void FriendPickerView::CancelInvite() {
    if (auto cancel = onCancel) cancel();
}

WidgetFriendPicker::~WidgetFriendPicker() {
    close();
}

void WidgetFriendPicker::open(const std::string& title, const std::string& message,
                              const std::vector<PickableFriend>& friends,
                              std::function<void(const std::vector<std::string>&)> onSend,
                              std::function<void()> onCancel) {
    close();
    Scene& scene = engine_.persistentScene();
    FriendPickerView* view = nullptr;
    {
        ConstructionScope scope(scene);
        GameObject& root = card(scene, "FriendPicker", 700, 600);
        view = &root.addComponent<FriendPickerView>();
        text(scene, "FriendPickerTitle", root, {{-330, 230}, {330, 285}}, title, 36);
        text(scene, "FriendPickerMessage", root, {{-330, 185}, {330, 225}}, message, 22);
        // Ten rows fit; an invite goes to a few friends, not to a whole list.
        const std::size_t shown = std::min<std::size_t>(friends.size(), 10);
        view->friends.assign(friends.begin(), friends.begin() + static_cast<long>(shown));
        view->chosen.assign(shown, false);
        for (std::size_t i = 0; i < shown; ++i) {
            const float x = i % 2 == 0 ? -320.0f : 10.0f;
            const float y = 120.0f - static_cast<float>(i / 2) * 70.0f;
            std::string handler = "PickFriend" + std::to_string(i);
            view->handler(handler, [view, i] { view->toggle(i); });
            view->rows.push_back(&button(scene, "FriendPickerRow" + std::to_string(i), root,
                                         {{x, y}, {x + 310, y + 56}}, friends[i].name, *view,
                                         handler, {0.3f, 0.3f, 0.35f, 1}));
        }
        if (friends.empty())
            text(scene, "FriendPickerEmpty", root, {{-330, 40}, {330, 100}},
                 "No friends to invite yet.", 26);
        button(scene, "FriendPickerSend", root, {{-250, -280}, {-30, -200}}, "Send", *view,
               "SendInvite");
        button(scene, "FriendPickerCancel", root, {{30, -280}, {250, -200}}, "Cancel", *view,
               "CancelInvite", {0.35f, 0.35f, 0.4f, 1});
    }
    view->onSend = std::move(onSend);
    view->onCancel = std::move(onCancel);
    view_ = view;
}

void WidgetFriendPicker::close() {
    if (!view_) return;
    view_->onSend = nullptr;
    view_->onCancel = nullptr;
    closeObject(engine_, view_->gameObject());
    view_.reset();
}

}  // namespace hs
