#include "frontend/gui_settings.hpp"

#include "frontend/panels.hpp"
#include "match/saved_keys.hpp"
#include "platform/saved_state.hpp"

namespace hs {

namespace {
void showSwitch(const Ref<Picture>& picture, bool on, const std::string& onSprite,
                const std::string& offSprite) {
    if (picture) picture->sprite = on ? onSprite : offSprite;
}
}  // namespace

const ScreenFields& GUI_Settings::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("volumeSprite", &GUI_Settings::volumeSprite);
        f("musicSprite", &GUI_Settings::musicSprite);
        f("vibrationSprite", &GUI_Settings::vibrationSprite);
        f("controls01Selection", &GUI_Settings::controls01Selection);
        f("controls02Selection", &GUI_Settings::controls02Selection);
    });
    return fields;
}

GUI_Settings::GUI_Settings() {
    handler("ToggleVolume", &GUI_Settings::ToggleVolume);
    handler("ToggleMusic", &GUI_Settings::ToggleMusic);
    handler("ToggleVibration", &GUI_Settings::ToggleVibration);
    handler("ToggleControls01", &GUI_Settings::ToggleControls01);
    handler("ToggleControls02", &GUI_Settings::ToggleControls02);
}

void GUI_Settings::start() {
    volume = music = vibration = true;
    // A key that was never saved selects scheme 02, as does any value other than 0. The call also
    // writes the key, so after the first start it exists.
    if (!keys::Controls.saved() || keys::Controls.get() != 0)
        ToggleControls02();
    else
        ToggleControls01();
}

void GUI_Settings::ToggleVolume() {
    volume = !volume;
    showSwitch(volumeSprite, volume, volumeOn, volumeOff);
}

void GUI_Settings::ToggleMusic() {
    music = !music;
    showSwitch(musicSprite, music, musicOn, musicOff);
}

void GUI_Settings::ToggleVibration() {
    vibration = !vibration;
    showSwitch(vibrationSprite, vibration, vibrationOn, vibrationOff);
}

// The two marks are exclusive, so one goes off as the other goes on.
void GUI_Settings::ToggleControls01() {
    enableWidget(controls01Selection, true);
    enableWidget(controls02Selection, false);
    keys::Controls.set(0);
}

void GUI_Settings::ToggleControls02() {
    enableWidget(controls01Selection, false);
    enableWidget(controls02Selection, true);
    keys::Controls.set(1);
}

}  // namespace hs
