#pragma once
// Shares the game: a fixed subject and text handed to the device's share.
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class GUI_Share : public Behaviour {
public:
    std::string _subject;
    std::string _text;

    GUI_Share();
    void ShareText();

private:
    Sequence ShareAndroidText();
};

}  // namespace hs
