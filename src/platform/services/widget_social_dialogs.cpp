#include "platform/services/widget_social_dialogs.hpp"

#include "platform/ui/button.hpp"
#include "platform/ui/grid.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/overlay_layouts.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {

// Can be called for an object already on its way out: the destroy request is made once, and hiding
// it again changes nothing.
void closeObject(Engine& engine, GameObject& object) {
    if (!object.destroyPending()) engine.destroy(object);
    object.setActive(false);  // gone from the screen now; destruction waits for the frame end
}

}  // namespace

const ScreenFields& SignInDialogView::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("userName", &SignInDialogView::userName);
        f("password", &SignInDialogView::password);
        // Asked of a new account only; friends see it instead of the user name.
        f("displayName", &SignInDialogView::displayName);
        f("error", &SignInDialogView::error);
        f("buttons", &SignInDialogView::buttons);
    });
    return fields;
}

SignInDialogView::SignInDialogView() {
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
    // Runs a copy, because the callback may call close(), which sets onCancel to null; without the
    // copy the function would be destroyed while still running.
    if (auto cancel = onCancel) cancel();
}

WidgetSignInDialog::~WidgetSignInDialog() {
    close();
}

void WidgetSignInDialog::open(std::function<void(const SignInForm&)> onSubmit,
                              std::function<void()> onCancel) {
    close();
    SignInDialogView* view =
        buildOverlay<SignInDialogView>(engine_.persistentScene(), "SignInDialog");
    if (!view) return;
    // The password never shows, whatever the layout says.
    if (view->password) view->password->masked = true;
    view->onSubmit = std::move(onSubmit);
    view->onCancel = std::move(onCancel);
    view_ = view;
}

void WidgetSignInDialog::setBusy(bool busy) {
    if (!view_ || view_->buttons.empty()) return;
    // Cancel stays usable while a request is out: the player need not wait for a slow server.
    for (Button* b : view_->buttons) b->interactable = !busy || b == view_->buttons.back();
    if (busy && view_->error) view_->error->text = "Signing in ...";
}

void WidgetSignInDialog::showError(const std::string& text) {
    if (!view_) return;
    setBusy(false);
    if (view_->error) view_->error->text = text;
}

void WidgetSignInDialog::close() {
    if (!view_) return;
    // The callbacks go first because the view lives on until the frame ends; a button event
    // arriving in that time then finds nothing to call.
    view_->onSubmit = nullptr;
    view_->onCancel = nullptr;
    closeObject(engine_, view_->gameObject());
    view_.reset();
}

const ScreenFields& FriendPickerView::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("title", &FriendPickerView::title);
        f("message", &FriendPickerView::message);
        f("rowList", &FriendPickerView::rowList);
        f("noFriends", &FriendPickerView::noFriends);
    });
    return fields;
}

FriendPickerView::FriendPickerView() {
    handler("SendInvite", &FriendPickerView::SendInvite);
    handler("CancelInvite", &FriendPickerView::CancelInvite);
}

void FriendPickerView::toggle(std::size_t row) {
    if (row >= chosen.size()) return;
    chosen[row] = !chosen[row];
    if (rows[row]->face) rows[row]->face->color = chosen[row] ? chosenColor : rowColor;
}

const ScreenFields& FriendPickerRow::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("face", &FriendPickerRow::face);
        f("caption", &FriendPickerRow::caption);
    });
    return fields;
}

FriendPickerRow::FriendPickerRow() {
    handler("Toggle", &FriendPickerRow::Toggle);
}

void FriendPickerRow::Toggle() {
    if (auto toggled = onToggle) toggled();
}

void FriendPickerView::SendInvite() {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < friends.size(); ++i)
        if (chosen[i]) ids.push_back(friends[i].id);
    // This keeps the promise that onSend gets at least one id.
    if (ids.empty()) return;  // Send means nothing until someone is ticked
    // A copy again, since the callback may close the picker and clear onSend.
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
    FriendPickerView* view = buildOverlay<FriendPickerView>(scene, "FriendPicker");
    if (!view) return;
    if (view->title) view->title->text = title;
    if (view->message) view->message->text = message;
    // Ten rows fit; an invite goes to a few friends, not to a whole list.
    const std::size_t shown = std::min<std::size_t>(friends.size(), 10);
    view->friends.assign(friends.begin(), friends.begin() + static_cast<long>(shown));
    view->chosen.assign(shown, false);
    for (std::size_t i = 0; i < shown && view->rowList; ++i) {
        FriendPickerRow* row = buildOverlay<FriendPickerRow>(scene, "FriendPickerRow");
        if (!row) break;
        row->gameObject().name = "FriendPickerRow" + std::to_string(i);
        row->transform().setParent(&view->rowList->transform(), false);
        if (row->caption) row->caption->text = friends[i].name;
        if (row->face) view->rowColor = row->face->color;
        row->onToggle = [view, i] { view->toggle(i); };
        view->rows.push_back(row);
    }
    if (view->rowList)
        if (auto* grid = view->rowList->getComponent<Grid>()) grid->reposition();
    if (view->noFriends) view->noFriends->setActive(friends.empty());
    view->onSend = std::move(onSend);
    view->onCancel = std::move(onCancel);
    view_ = view;
}

void WidgetFriendPicker::close() {
    if (!view_) return;
    // Same order as in the sign-in dialog: silence the callbacks, hide and destroy the objects,
    // then let go of the view so that further calls return early.
    view_->onSend = nullptr;
    view_->onCancel = nullptr;
    closeObject(engine_, view_->gameObject());
    view_.reset();
}

}  // namespace hs
