// The sun's shadow of the still solids is drawn once and kept; whatever makes it stale (a
// solid moves, the camera goes far, the sun turns) the kept one then draws what a renderer
// drawing it afresh draws. On SDL's offscreen driver with Mesa's software rasteriser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine_fixture.hpp"
#include "platform/desktop/desktop_backend.hpp"
#include "platform/desktop/scene_renderer.hpp"
#include "platform/render/renderers.hpp"

namespace hs {
namespace {

constexpr int kWidth = 320, kHeight = 180;

using Pixels = std::vector<std::uint8_t>;

class DesktopShadow : public ::testing::Test, public test::EngineFixture {
protected:
    Pixels draw(SceneRenderer& renderer) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.render(engine, kWidth, kHeight, 1.0f / 60);
        Pixels px(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

int differing(const Pixels& a, const Pixels& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(a[i + c] - b[i + c]) > 2) {
                ++n;
                break;
            }
    return n;
}

TEST_F(DesktopShadow, AKeptShadowDrawsWhatAFreshOneDrawsAfterAnyChange) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    DesktopSettings settings;
    settings.audio = false;
    std::string error;
    auto window = DesktopBackend::open(settings, error);
    ASSERT_TRUE(window) << error;

    GameObject *post = nullptr, *eye = nullptr, *sun = nullptr;
    open([&](Scene& s) {
        auto solid = [&](Vec3 at, Vec3 size, Color c) -> GameObject& {
            GameObject& o = s.create("Solid");
            o.transform().localPosition = at;
            auto& r = o.addComponent<ShapeRenderer>();
            r.size = size;
            r.material.colors["base"] = c;
            return o;
        };
        solid({0, -0.5f, 0}, {200, 1, 200}, {0.4f, 0.7f, 0.3f, 1});
        // Posts all over, so that every view has shadows in it.
        for (int x = -96; x <= 96; x += 12)
            for (int z = -96; z <= 96; z += 12)
                if (x || z) solid({float(x), 2, float(z)}, {1, 4, 1}, {0.7f, 0.6f, 0.5f, 1});
        post = &solid({0, 3, 0}, {1.5f, 6, 1.5f}, {0.8f, 0.3f, 0.2f, 1});
        eye = &s.create("Eye");
        eye->tag = "MainCamera";
        eye->transform().localPosition = {0, 9, -16};
        eye->transform().setEulerAngles({25, 0, 0});
        eye->addComponent<Camera>();
        sun = &s.create("Sun");
        sun->transform().setEulerAngles({50, -30, 0});
        sun->addComponent<DirectionalLight>();
    });
    frames(1);

    struct Case {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"a still solid moves",
         [&] {
             post->transform().localPosition = {3, 3, 2};
         }},
        {"the camera goes far",
         [&] {
             eye->transform().localPosition = {60, 9, 40};
         }},
        {"the sun turns a little",
         [&] {
             sun->transform().setEulerAngles({46, -26, 0});
         }},
    };
    SceneRenderer kept(true, 512, false), shadowless(false, 512, false);
    EXPECT_GT(differing(draw(kept), draw(shadowless)), 300) << "shadows are drawn";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        draw(kept);
        const int drawn = kept.stats().staticShadowDraws;
        const Pixels before = draw(kept);
        EXPECT_EQ(kept.stats().staticShadowDraws, drawn) << "a still scene keeps its shadow";
        c.apply();
        const Pixels after = draw(kept);
        SceneRenderer fresh(true, 512, false);
        const Pixels expected = draw(fresh);
        EXPECT_GT(differing(before, expected), 100) << "the change shows";
        EXPECT_LT(differing(after, expected), 10) << "the kept shadow is stale";
    }
}

}  // namespace
}  // namespace hs
