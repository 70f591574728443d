#pragma once
// A scene's data (its layout, the menu's texts and prices, the characters) cannot be used;
// the message is "FILE: FIELD: PROBLEM". The run stops with exit code 2.
#include <stdexcept>

namespace hs {

struct SceneDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace hs
