#include "platform/shipped_data.hpp"

namespace hs {

std::filesystem::path shippedDataDirectory(const std::filesystem::path& built) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto installed = self.parent_path().parent_path() / "share" / "hideandseek";
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return built;
}

}  // namespace hs
