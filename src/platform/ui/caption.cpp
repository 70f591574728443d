#include "platform/ui/caption.hpp"

#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {
Picture* faceOf(const Transform& t) {
    return t.parent() ? t.parent()->gameObject().getComponent<Picture>() : nullptr;
}
}  // namespace

void Caption::awake() {
    if (Label* label = gameObject().getComponent<Label>()) alpha_ = label->color.a;
}

void Caption::lateUpdate() {
    Label* label = gameObject().getComponent<Label>();
    if (!label) return;
    Picture* face = faceOf(transform());
    label->setEnabled(!face || face->enabled());
    label->color.a = alpha_ * (face ? face->color.a : 1);
    if (!face) return;
    if (auto text = textBySprite.find(face->sprite); text != textBySprite.end())
        label->text = text->second;
}

}  // namespace hs
