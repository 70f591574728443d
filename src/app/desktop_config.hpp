#pragma once
// The window's part of the configuration file: [window], [graphics], [audio] and [keys].
#include <string>

#include <toml++/toml.h>

#include "platform/desktop/settings.hpp"

namespace hs {

// Reads the sections over the defaults in `out`. False with `error` naming the file, the
// setting and the problem (an unknown key name in [keys] included).
bool readDesktopSettings(const toml::table& table, const std::string& file, DesktopSettings& out,
                         std::string& error);

}  // namespace hs
