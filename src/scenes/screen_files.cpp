#include "scenes/screen_files.hpp"

#include <map>
#include <mutex>
#include <optional>

#include "scenes/assets.hpp"

namespace hs {

namespace {

struct Read {
    std::filesystem::file_time_type changed;
    std::shared_ptr<const ScreenLayout> layout;
};

struct Files {
    std::mutex mutex;
    std::optional<std::filesystem::path> dir;  // unset: the assets' screens
    std::map<std::string, Read> read;
};

Files& files() {
    static Files f;
    return f;
}

}  // namespace

void setScreensDirectory(const std::filesystem::path& dir) {
    std::lock_guard lock(files().mutex);
    files().dir = dir;
    files().read.clear();
}

std::filesystem::path screensDirectory() {
    std::lock_guard lock(files().mutex);
    return files().dir.value_or(assetsDirectory() / "screens");
}

std::shared_ptr<const ScreenLayout> screenLayout(const std::string& name) {
    const std::string file = (screensDirectory() / name).string();
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(file, error);
    std::lock_guard lock(files().mutex);
    auto it = files().read.find(file);
    if (it != files().read.end() && !error && it->second.changed == changed)
        return it->second.layout;
    auto layout = std::make_shared<const ScreenLayout>(ScreenLayout::load(file));
    files().read[file] = {changed, layout};
    return layout;
}

}  // namespace hs
