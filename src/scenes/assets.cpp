#include "scenes/assets.hpp"

#include "platform/shipped_data.hpp"

namespace hs {

namespace {
std::filesystem::path gAssets = shippedDataDirectory(HS_ASSETS_DIR);
}

void setAssetsDirectory(const std::filesystem::path& dir) {
    gAssets = dir;
}
std::filesystem::path assetsDirectory() {
    return gAssets;
}
std::string assetPath(const std::string& relative) {
    return (gAssets / relative).string();
}

}  // namespace hs
