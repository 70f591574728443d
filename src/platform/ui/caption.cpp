#include "platform/ui/caption.hpp"

#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

void Caption::lateUpdate() {
    Transform* parent = transform().parent();
    Picture* face = parent ? parent->gameObject().getComponent<Picture>() : nullptr;
    if (Label* label = gameObject().getComponent<Label>())
        label->setEnabled(!face || face->enabled());
}

}  // namespace hs
