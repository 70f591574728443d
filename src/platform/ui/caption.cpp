#include "platform/ui/caption.hpp"

#include "platform/ui/label.hpp"

namespace hs {

namespace {
Widget* faceOf(const Transform& t) {
    if (!t.parent()) return nullptr;
    const GameObject& parent = t.parent()->gameObject();
    if (Picture* picture = parent.getComponent<Picture>()) return picture;
    return parent.getComponent<Label>();
}
}  // namespace

Widget* Caption::own() const {
    if (Label* label = gameObject().getComponent<Label>()) return label;
    return gameObject().getComponent<Picture>();
}

void Caption::awake() {
    // Each frame's alpha is worked out from this stored value: 0.8 under a face at 0.5 gives 0.4
    // every frame, where multiplying the current colour would fade it further each time.
    if (Widget* w = own()) alpha_ = w->color.a;
}

void Caption::lateUpdate() {
    if (!own_) {
        own_ = own();
        ownLabel_ = dynamic_cast<Label*>(own_.get());
    }
    Widget* w = own_.get();
    if (!w) return;
    if (!face_ || transform().parent() != faceParent_) {
        face_ = faceOf(transform());
        faceParent_ = transform().parent();
        faceLabel_ = dynamic_cast<const Label*>(face_.get());
        facePicture_ = dynamic_cast<const Picture*>(face_.get());
    }
    // The casts were made with the lookups; they hold while the references do.
    Widget* face = face_.get();
    const Label* faceLabel = face ? faceLabel_ : nullptr;
    w->setEnabled(!face || (face->enabled() && (!faceLabel || !faceLabel->text.empty())));
    w->color.a = alpha_ * (face ? face->color.a : 1);
    const Picture* picture = face ? facePicture_ : nullptr;
    if (!picture || !ownLabel_) return;
    if (auto text = textBySprite.find(picture->sprite); text != textBySprite.end())
        ownLabel_->text = text->second;
}

}  // namespace hs
