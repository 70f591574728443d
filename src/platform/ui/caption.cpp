#include "platform/ui/caption.hpp"

#include "platform/ui/label.hpp"

namespace hs {

namespace {
Picture* faceOf(const Transform& t) {
    return t.parent() ? t.parent()->gameObject().getComponent<Picture>() : nullptr;
}
}  // namespace

Widget* Caption::own() const {
    if (Label* label = gameObject().getComponent<Label>()) return label;
    return gameObject().getComponent<Picture>();
}

void Caption::awake() {
    if (Widget* w = own()) alpha_ = w->color.a;
}

void Caption::lateUpdate() {
    if (!own_) own_ = own();
    Widget* w = own_.get();
    if (!w) return;
    if (!face_ || transform().parent() != faceParent_) {
        face_ = faceOf(transform());
        faceParent_ = transform().parent();
    }
    Picture* face = face_.get();
    w->setEnabled(!face || face->enabled());
    w->color.a = alpha_ * (face ? face->color.a : 1);
    auto* label = dynamic_cast<Label*>(w);
    if (!face || !label) return;
    if (auto text = textBySprite.find(face->sprite); text != textBySprite.end())
        label->text = text->second;
}

}  // namespace hs
