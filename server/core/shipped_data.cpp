#include "server/core/shipped_data.hpp"

#include <filesystem>

namespace hs::server {

namespace {

std::filesystem::path dataFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto installed = self.parent_path().parent_path() / "share" / "hideandseek";
    return !ec && std::filesystem::is_directory(installed, ec)
               ? installed
               : std::filesystem::path(HS_ASSETS_DIR);
}

}  // namespace

std::string shippedData(const std::string& relative) {
    static const std::filesystem::path folder = dataFolder();
    return (folder / relative).string();
}

}  // namespace hs::server
