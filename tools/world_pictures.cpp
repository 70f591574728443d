// Draws the mode selection's pictures of the worlds with the game's own renderer: each
// gameplay scene is built from its layout as a match would build it, seen from high up at
// three-quarters, and one anti-aliased frame is written as a PNG. Needs a display; without
// one, scripts/world-pictures runs it on a virtual screen (Xvfb).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/runtime.hpp"
#include "platform/desktop/desktop_backend.hpp"
#include "platform/log.hpp"
#include "platform/render/renderers.hpp"
#include "scenes/assets.hpp"
#include "scenes/gameplay_scene.hpp"
#include "scenes/scene_catalog.hpp"
#include "scenes/sprite_sheet.hpp"

namespace hs {
namespace {

// Where each world is seen from: what makes it that world in one glance.
struct View {
    const char* scene;
    Vec3 eye, target;
    float fieldOfView;
};
constexpr View kViews[] = {
    // Up the winding river from the south, a hut among the trees on its west bank.
    {"Scene01", {12, 28, -98}, {-10, 0, -36}, 55},
    // The whole island from the south, the sea all round it.
    {"Scene02", {0, 85, -165}, {0, -5, -26}, 45},
};

const View& viewOf(std::string_view scene) {
    return *std::find_if(std::begin(kViews), std::end(kViews),
                         [scene](const View& v) { return scene == v.scene; });
}

// A world with its camera moved to the view, and nothing of the match.
MatchBuilder overview(const View& view) {
    return [view](Scene& scene, const GameplayWorld&, const WorldObjects& objects) {
        // The haze is made for an eye near the ground; from up here it begins further away,
        // yet still hides where the world ends.
        const float far = 0.5f * distance(view.eye, view.target);
        for (auto& o : scene.objects())
            if (auto* sky = o->getComponent<SkyAndFog>()) {
                sky->fogStart += far;
                sky->fogEnd += far;
            }
        objects.mainCamera->transform().setPosition(view.eye);
        objects.mainCamera->transform().lookAt(view.target);
        objects.mainCamera->getComponent<Camera>()->fieldOfView = view.fieldOfView;
    };
}

// Builds the picture's scene, draws it and writes `file`; the exit code of the failure, else 0.
int draw(const View& view, const std::string& file) {
    DesktopSettings settings;
    settings.width = kWorldPictureWidth;
    settings.height = kWorldPictureHeight;
    settings.vsync = false;
    settings.audio = false;
    settings.msaa = "on";  // the pictures are made once, so they can afford smooth edges
    settings.shadowMapSize = 4096;
    settings.screenshotFile = file;
    std::string error;
    auto window = DesktopBackend::open(settings, error);
    if (!window) {
        std::cerr << "world_pictures: " << error
                  << "\nscripts/world-pictures runs this tool on a virtual screen.\n";
        return 2;
    }
    ManualClock clock;
    GameRuntime runtime(clock);
    Engine& engine = runtime.engine();
    const std::string layout = gameplayLayoutFile(view.scene);
    engine.addScene(1, view.scene, [layout, &view] {
        return std::make_unique<GameplayScene>(layout, "", overview(view));
    });
    try {
        engine.openScene(1);
    } catch (const SceneDataError& e) {
        std::cerr << "world_pictures: " << e.what() << "\n";
        return 2;
    }
    DesktopAttachment attached(window.get(), engine);
    // The first frame drawn is the picture.
    while (!window->screenshotDone()) {
        window->pollEvents();
        clock.advance(1.0 / 60);
        engine.frame();
    }
    engine.shutdown();
    if (!window->screenshotError().empty()) {
        std::cerr << "world_pictures: " << window->screenshotError() << "\n";
        return 1;
    }
    std::cout << view.scene << ": " << file << "\n";
    return 0;
}

}  // namespace
}  // namespace hs

int main(int argc, char** argv) {
    using namespace hs;
    std::string out = (assetsDirectory() / "menu").string();
    CLI::App app{
        "Draws the mode selection's pictures of the jungle and the island with the "
        "game's own renderer and writes them as PNG files (" +
            std::to_string(kWorldPictureWidth) + "x" + std::to_string(kWorldPictureHeight) +
            "). Needs a display: scripts/world-pictures runs it under Xvfb.",
        "world_pictures"};
    app.add_option("--out", out, "Folder to write env_jungle.png and env_island.png to")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "world_pictures: " << e.what() << "\nRun with --help for the options.\n";
        return 2;
    }
    log::setLevel("error");
    try {
        for (const WorldPicture& picture : kWorldPictures) {
            const auto file =
                std::filesystem::path(out) / std::filesystem::path(picture.file).filename();
            if (int rc = draw(viewOf(picture.scene), file.string())) return rc;
        }
    } catch (const std::exception& e) {
        std::cerr << "world_pictures: internal error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
