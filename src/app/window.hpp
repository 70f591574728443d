#pragma once
// Opening the game's window from the command line and the configuration.
#include <memory>
#include <string>

#include "app/config.hpp"
#include "app/options.hpp"
#include "platform/desktop/desktop_backend.hpp"

namespace hs {

// Null with `error` when the window cannot be opened (no display, no OpenGL 3.3 core, no font).
std::unique_ptr<DesktopBackend> openWindow(const Options& options, const Config& config,
                                           std::string& error);

}  // namespace hs
