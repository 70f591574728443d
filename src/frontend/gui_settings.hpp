#pragma once
// Settings: sound, music and vibration switches (in memory for the run) and the joystick
// scheme, saved as "Controls" for the gameplay scenes.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class GUI_Settings : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    static inline bool volume = true;
    static inline bool music = true;
    static inline bool vibration = true;

    // Sprite names of the switch images.
    std::string volumeOn, volumeOff, musicOn, musicOff, vibrationOn, vibrationOff;
    Ref<Picture> volumeSprite, musicSprite, vibrationSprite;
    Ref<Picture> controls01Selection, controls02Selection;

    GUI_Settings();
    void start() override;

    void ToggleVolume();
    void ToggleMusic();
    void ToggleVibration();
    void ToggleControls01();
    void ToggleControls02();
};

}  // namespace hs
