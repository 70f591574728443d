#pragma once
// The window as the player left it (size, full screen), kept in the data directory's
// window.json and used at the next start unless the configuration file sets the window.
#include <filesystem>
#include <optional>

#include "platform/desktop/desktop_backend.hpp"

namespace hs {

// Nothing, or nothing usable (a damaged file, sizes out of range): the configured window.
std::optional<DesktopBackend::Placement> rememberedWindow(const std::filesystem::path& dataDir);
void rememberWindow(const std::filesystem::path& dataDir, const DesktopBackend::Placement& window);

}  // namespace hs
