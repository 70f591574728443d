#pragma once
// Where a program finds the data files it ships with: PREFIX/share/hideandseek when it runs as
// PREFIX/bin/NAME (installed, or the installed tree copied elsewhere), else `built` (the
// source tree's folder, for runs from the build tree).
#include <filesystem>

namespace hs {

std::filesystem::path shippedDataDirectory(const std::filesystem::path& built);

}  // namespace hs
