#include "frontend/gui_share.hpp"

#include "platform/services/services.hpp"

namespace hs {

GUI_Share::GUI_Share() {
    handler("ShareText", &GUI_Share::ShareText);
}

void GUI_Share::ShareText() {
    startSequence(ShareAndroidText());
}

Sequence GUI_Share::ShareAndroidText() {
    co_await WaitForEndOfFrame{};
    Services::device().share(_subject, _text);
}

}  // namespace hs
