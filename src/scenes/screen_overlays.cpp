#include "scenes/screen_overlays.hpp"

#include "scenes/scene_data_error.hpp"
#include "scenes/screen_files.hpp"

namespace hs {

namespace {
constexpr const char* kFile = "overlays.json";
}

Behaviour& ScreenOverlays::build(const std::string& name, GameObject& root,
                                 const std::string& viewClass) {
    // Read again when changed, as every screen file is.
    const auto layout = screenLayout(kFile);
    ScreenLayout::Built built = layout->buildTemplate(name, root);
    layout->logMiswired(built);
    auto it = built.behaviours.find(viewClass);
    if (it == built.behaviours.end())
        throw SceneDataError(layout->file() + ": templates: " + name + " places no " + viewClass);
    return *it->second;
}

void installScreenOverlays() {
    static ScreenOverlays overlays;
    screenLayout(kFile);
    setOverlayLayouts(&overlays);
}

}  // namespace hs
