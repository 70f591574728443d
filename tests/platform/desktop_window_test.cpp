// The window itself, on SDL's offscreen driver with Mesa's software rasteriser, so no display
// or GPU is needed: pictures that arrive at run time (downloaded ads), and drags.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "engine_fixture.hpp"
#include "platform/desktop/desktop_backend.hpp"
#include "platform/services/image.hpp"
#include "platform/ui/drag_area.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs {
namespace {

class DesktopWindow : public ::testing::Test, public test::EngineFixture {
protected:
    std::unique_ptr<DesktopBackend> openWindow(const std::string& screenshot = "") {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        DesktopSettings settings;
        settings.audio = false;
        settings.screenshotFile = screenshot;
        std::string error;
        auto window = DesktopBackend::open(settings, error);
        if (!window) ADD_FAILURE() << "no window: " << error;
        return window;
    }
};

TEST_F(DesktopWindow, ADownloadedPictureIsDrawnScaledIntoItsHolder) {
    const auto shot = std::filesystem::temp_directory_path() /
                      ("hs-picture-" + std::to_string(::getpid()) + ".png");
    auto window = openWindow(shot.string());
    ASSERT_TRUE(window);

    // A red picture twice as wide as high, in a white square holder.
    auto image = std::make_shared<Image>();
    image->width = 40;
    image->height = 20;
    for (int i = 0; i < 40 * 20; ++i) image->rgba.insert(image->rgba.end(), {230, 20, 20, 255});
    RuntimeSprites::put("test/ad", image);
    open([](Scene& s) {
        auto& canvas = s.create("Canvas").addComponent<UIRoot>();
        auto& holder = s.create("Ad", &canvas.gameObject()).addComponent<Picture>();
        holder.anchorMin = holder.anchorMax = {0, 0};
        holder.offsetMin = {440, 160};
        holder.offsetMax = {840, 560};
        holder.color = Color::white();
        holder.sprite = "test/ad";
        holder.preserveAspect = true;  // as the native ads' holders are
    });
    window->attach(engine);
    for (int i = 0; i < 10 && !window->screenshotDone(); ++i) frames(1);
    window->detach();
    RuntimeSprites::remove("test/ad");
    ASSERT_TRUE(window->screenshotDone());
    ASSERT_EQ(window->screenshotError(), "");

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 1280);
    // Canvas point (x, y up) to the picture's rows (top first).
    auto at = [&](int x, int y) {
        const unsigned char* p = px + (static_cast<std::size_t>(h - 1 - y) * w + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    struct Probe {
        const char* where;
        int x, y;
        bool red;
    } probes[] = {
        {"the centre", 640, 360, true},
        {"near the left edge", 450, 360, true},
        {"the band above the picture", 640, 520, false},
        {"the band below the picture", 640, 200, false},
    };
    for (const Probe& p : probes) {
        auto c = at(p.x, p.y);
        const bool red = c[0] > 180 && c[1] < 80 && c[2] < 80;
        EXPECT_EQ(red, p.red) << p.where << ": " << c[0] << "," << c[1] << "," << c[2];
        EXPECT_FALSE(c[0] > 240 && c[1] > 240 && c[2] > 240) << p.where << " is a blank white box";
    }
    stbi_image_free(px);
    std::filesystem::remove(shot);
}

class DragRecorder : public Behaviour, public DragReceiver {
public:
    std::vector<std::pair<float, float>> drags;
    void OnDrag(float dx, float dy) override { drags.emplace_back(dx, dy); }
};

// A pointer that goes down on a drag area hands its moves to the area's receivers, in window
// pixels with y up, until it is let go; one that goes down elsewhere drags nothing.
TEST_F(DesktopWindow, APointerThatWentDownOnADragAreaDragsItUntilLetGo) {
    auto window = openWindow();
    ASSERT_TRUE(window);
    DragRecorder* recorder = nullptr;
    open([&](Scene& s) {
        auto& canvas = s.create("Canvas").addComponent<UIRoot>();
        auto& area = s.create("Turn", &canvas.gameObject()).addComponent<DragArea>();
        area.anchorMin = area.anchorMax = {0, 0};
        area.offsetMin = {100, 100};
        area.offsetMax = {500, 500};
        recorder = &area.gameObject().addComponent<DragRecorder>();
    });
    window->attach(engine);
    auto push = [](Uint32 type, int x, int y, int xrel = 0, int yrel = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.xrel = xrel, e.motion.yrel = yrel;
        } else {
            e.button.x = x, e.button.y = y, e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&e);
    };
    // Window pixels have y down: canvas (300, 300) is window (300, 420).
    push(SDL_MOUSEBUTTONDOWN, 300, 420);
    push(SDL_MOUSEMOTION, 330, 430, 30, 10);
    push(SDL_MOUSEMOTION, 330, 380, 0, -50);
    push(SDL_MOUSEBUTTONUP, 330, 380);
    push(SDL_MOUSEMOTION, 360, 380, 30, 0);
    push(SDL_MOUSEBUTTONDOWN, 900, 420);  // outside the area
    push(SDL_MOUSEMOTION, 930, 420, 30, 0);
    push(SDL_MOUSEBUTTONUP, 930, 420);
    window->pollEvents();
    frames(1);
    window->detach();
    using Drags = std::vector<std::pair<float, float>>;
    EXPECT_EQ(recorder->drags, (Drags{{30, -10}, {0, 50}}));
}

}  // namespace
}  // namespace hs
