#pragma once
// The screens' layout files, read from the screens directory (assets/screens unless
// --screens-dir names another) and read again whenever a file has changed since it was last
// read, so that whoever lays out a screen sees an edit at the next start of that screen.
#include <filesystem>
#include <memory>
#include <string>

#include "scenes/screen_layout.hpp"

namespace hs {

void setScreensDirectory(const std::filesystem::path& dir);
std::filesystem::path screensDirectory();

// "hud.json" checked and ready to build; throws SceneDataError for a bad or missing file.
std::shared_ptr<const ScreenLayout> screenLayout(const std::string& name);

}  // namespace hs
