#pragma once
// A label or icon on a picture (a button's face, a badge) or beside a label (a unit's icon
// beside its amount): it shows only while that picture or label of its parent object is
// enabled, a label only while it has text, and fades with the face's own alpha, so switching
// the face off or making it transparent takes its caption along. A face that changes its
// sprite (the sit/stand button) can show a text per sprite.
#include <map>
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/widget.hpp"

namespace hs {

class Caption : public Behaviour {
public:
    std::map<std::string, std::string, std::less<>> textBySprite;

    void awake() override;
    void lateUpdate() override;

private:
    Widget* own() const;  // the label, else the picture, on this object
    float alpha_ = 1;     // the label's own alpha, before the face's
    // Looked up once (every frame is too often): again when gone or when the parent changes.
    Ref<Widget> own_;
    Ref<Widget> face_;  // the parent's picture, else its label
    const Transform* faceParent_ = nullptr;
    // What the two are, cast when they were looked up: null when not a label or a picture.
    Label* ownLabel_ = nullptr;
    const Label* faceLabel_ = nullptr;
    const Picture* facePicture_ = nullptr;
};

}  // namespace hs
