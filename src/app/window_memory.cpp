#include "app/window_memory.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <system_error>

#include "platform/log.hpp"

namespace hs {
namespace {

std::filesystem::path fileIn(const std::filesystem::path& dataDir) {
    return dataDir / "window.json";
}

}  // namespace

std::optional<DesktopBackend::Placement> rememberedWindow(const std::filesystem::path& dataDir) {
    std::ifstream in(fileIn(dataDir));
    if (!in) return std::nullopt;
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j.value("width", nlohmann::json()).is_number_integer() ||
        !j.value("height", nlohmann::json()).is_number_integer() ||
        !j.value("fullscreen", nlohmann::json()).is_boolean())
        return std::nullopt;
    DesktopBackend::Placement p{j["width"].get<int>(), j["height"].get<int>(),
                                j["fullscreen"].get<bool>()};
    // The sizes the configuration file accepts.
    if (p.width < 320 || p.width > 7680 || p.height < 240 || p.height > 4320) return std::nullopt;
    return p;
}

void rememberWindow(const std::filesystem::path& dataDir, const DesktopBackend::Placement& window) {
    const auto file = fileIn(dataDir);
    const auto temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << nlohmann::json{{"width", window.width},
                              {"height", window.height},
                              {"fullscreen", window.fullscreen}}
                   .dump()
            << "\n";
        if (!out.flush()) {
            log::error("The window's size cannot be kept in " + file.string());
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) log::error("The window's size cannot be kept in " + file.string());
}

}  // namespace hs
