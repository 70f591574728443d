#pragma once
// The name players know a character by, carried on its root object so that screens can say
// who did what ("Found by ...").
#include <string>

#include "platform/object.hpp"

namespace hs {

class CharacterName : public Component {
public:
    std::string displayName;
};

}  // namespace hs
