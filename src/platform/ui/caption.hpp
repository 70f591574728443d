#pragma once
// A label on a picture (a button's face, a badge): it shows only while that picture of its
// parent object is enabled, and fades with the picture's own alpha, so switching the face
// off or making it transparent takes its text along. A face that changes its sprite (the
// sit/stand button) can show a text per sprite.
#include <map>
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class Caption : public Behaviour {
public:
    std::map<std::string, std::string, std::less<>> textBySprite;

    void awake() override;
    void lateUpdate() override;

private:
    float alpha_ = 1;  // the label's own alpha, before the face's
};

}  // namespace hs
