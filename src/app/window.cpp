/*
 * Opens the window from a copy of the configured desktop settings, with the screenshot and frame
 * rate options laid over it.
 */
#include "app/window.hpp"

namespace hs {

std::unique_ptr<DesktopBackend> openWindow(const Options& options, const Config& config,
                                           std::string& error) {
    DesktopSettings settings = config.desktop;
    settings.screenshotFile = options.screenshotFile;
    settings.screenshotAfter = options.screenshotAfter;
    settings.fixedFps = options.fps > 0 ? options.fps : config.fps;
    return DesktopBackend::open(settings, error);
}

}  // namespace hs
