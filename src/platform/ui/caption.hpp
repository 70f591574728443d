#pragma once
// A label on a picture-faced button: shown only while the picture of its parent object is
// enabled, so that switching the face off hides its text too.
#include "platform/behaviour.hpp"

namespace hs {

class Caption : public Behaviour {
public:
    void lateUpdate() override;
};

}  // namespace hs
