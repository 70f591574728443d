#pragma once
// What the desktop backend is told by the configuration file and the command line.
#include <map>
#include <string>
#include <vector>

namespace hs {

struct DesktopSettings {
    int width = 1280, height = 720;  // window size at start-up, in pixels
    bool fullscreen = false;
    bool vsync = true;
    bool capWithoutVsync = true;  // without vsync, hold a real-time window near 120 fps
    bool shadows = true;
    // Texels on a side of the sun's shadow map; 0: 2048 with soft edges on a hardware driver,
    // 1024 with the driver's plain filtering on a software rasteriser, where the map's
    // drawing and every extra lookup cost much of a frame.
    int shadowMapSize = 0;
    // Multisampled anti-aliasing: "on", "off", or "auto" (on with a hardware driver, off on
    // a software rasteriser, where it costs too much).
    std::string msaa = "auto";
    std::string fontFile;  // empty: looked up among the installed DejaVu fonts
    bool audio = true;
    // Action -> key names (SDL scancode names, "Mouse1".."Mouse3"); actions left out keep
    // their default keys.
    std::map<std::string, std::vector<std::string>> keys;

    std::string screenshotFile;  // empty: no screenshot
    double screenshotAfter = 0;  // seconds of simulated time
    int fixedFps = 60;           // frame rate of the fixed clock in screenshot mode
};

}  // namespace hs
