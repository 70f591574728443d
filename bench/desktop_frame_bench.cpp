// Frame time of the windowed backend: an empty frame (clear and present only), a synthetic
// field of 1,500 props, and the two gameplay scenes during a match in motion (the bot plays
// the hider, the tutorial already done). Needs a display; without a GPU run it under Xvfb,
// where Mesa draws with llvmpipe:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/desktop_frame_bench [--frames 600]
//       [--size 1280x720] [--no-shadows] [--shadow-map N] [--only NAME]
//
// Every frame is a whole engine frame (game logic, drawing, presenting) on a fixed 60 Hz game
// clock, timed on the wall clock. Prints the median and 99th percentile, the main thread's
// median CPU time and the whole process's mean CPU time a frame (llvmpipe's drawing threads
// included: on a busy machine the wall clock tells how much CPU the frame got, these how
// much it took), draw calls and triangles per frame, the median's ratio to the empty
// frame, and how often the still solids' shadow map was drawn again.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/front_services.hpp"
#include "app/runtime.hpp"
#include "bot/match_bot.hpp"
#include "platform/animation/animator.hpp"
#include "platform/desktop/desktop_backend.hpp"
#include "platform/log.hpp"
#include "platform/render/renderers.hpp"
#include "platform/saved_state.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs {
namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    std::string name;
    double median = 0, p99 = 0, drawMedian = 0, mainCpu = 0, allCpu = 0;
    int drawCalls = 0;
    long long triangles = 0;
    int shadowRedraws = 0;  // of the still solids' shadow map, in the timed frames
};

// Reads a CPU clock in milliseconds, either the calling thread's or the whole process's; callers
// use the difference of two readings.
double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order, and rounds the rank down: of 600
// values, q 0.99 gives index 593 and q 0.5 index 299. The list must not be empty, as size() - 1
// would wrap; main's minimum of 10 frames sees to that.
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

Result summarise(std::string name, const std::vector<double>& ms, const RenderStats& stats) {
    Result r;
    r.name = std::move(name);
    r.median = percentile(ms, 0.5);
    r.p99 = percentile(ms, 0.99);
    r.drawCalls = stats.drawCalls;
    r.triangles = stats.triangles;
    r.shadowRedraws = stats.staticShadowDraws;
    return r;
}

Material plain(Color c) {
    Material m;
    m.colors["base"] = c;
    return m;
}

// Adds one coloured part as a child of the prop. The offset is local to the parent, so the prop's
// position and turn carry all its parts along.
void shape(Scene& s, GameObject& parent, ShapeRenderer::Shape kind, Vec3 offset, Vec3 size,
           Color c) {
    auto& r = s.create("Part", &parent).addComponent<ShapeRenderer>();
    r.shape = kind;
    r.size = size;
    r.transform().localPosition = offset;
    r.material = plain(c);
}

// 1,500 props over a 240 m square: trees, palms, bushes, rocks and huts, on a coloured
// terrain with a lake, walking figures, a sun, sky and fog, seen from head height.
class PropField final : public SceneSource {
public:
    // Builds the same field on each run. All the props draw from one random sequence, so an added
    // or removed draw changes every prop after it, and timings from before and after no longer
    // compare.
    void build(Scene& s) override {
        using S = ShapeRenderer::Shape;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-120, 120), unit(0, 1);
        auto mesh = std::make_shared<Mesh>();
        // 96 by 96 cells of 2.5 m make 9,409 vertices and 18,432 triangles.
        const int n = 96;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x) {
                float px = -120 + 240.0f * x / n, pz = -120 + 240.0f * z / n;
                // Gentle waves of at most 0.8 m either way; the colours below grow lighter with
                // the height.
                float h = 0.8f * std::sin(px * 0.07f) * std::cos(pz * 0.05f);
                mesh->vertices.push_back({px, h, pz});
                mesh->colors.push_back({0.3f + 0.05f * h, 0.5f + 0.06f * h, 0.2f, 1});
            }
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                // Index of a grid point, matching the order the vertices were pushed in, x running
                // fastest: at(2, 1) is 1 * 97 + 2 = 99.
                auto at = [&](int i, int k) { return static_cast<std::uint32_t>(k * (n + 1) + i); };
                // Two triangles to a cell, sharing a diagonal. Both go round the same way; turning
                // one of them would flip the side it faces.
                mesh->indices.insert(mesh->indices.end(),
                                     {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z),
                                      at(x, z + 1), at(x + 1, z + 1)});
            }
        auto& ground = s.create("Ground").addComponent<MeshRenderer>();
        ground.mesh = mesh;
        GameObject& lake = s.create("Ocean");
        // The water's height of 0.2 lies within the ground's range of -0.8 to 0.8.
        lake.transform().localPosition = {30, 0.2f, 40};
        auto& water = lake.addComponent<ShapeRenderer>();
        water.shape = S::Water;
        water.size = {50, 0, 40};
        water.material = plain({0.1f, 0.45f, 0.7f, 0.75f});

        for (int i = 0; i < 1500; ++i) {
            GameObject& prop = s.create("Prop");
            // Braces evaluate their items from left to right, so x is drawn before z; as arguments
            // of a plain function call the order would be open. Props stand at height 0 and do not
            // follow the waves.
            prop.transform().localPosition = {pos(rng), 0, pos(rng)};
            prop.transform().setLocalEulerAngles({0, unit(rng) * 360, 0});
            // k picks the kind of prop and sz scales it from 0.7 to 1.3. The shares are 40, 15,
            // 25, 13 and 7 percent; the first, second and last kinds have two parts, so 1,500
            // props come to roughly 2,400 shapes.
            float k = unit(rng), sz = 0.7f + unit(rng) * 0.6f;
            if (k < 0.4f) {
                // The offset is half the height, here and for the other trunk and the hut's box.
                // Only the trunk's height follows sz, not its width.
                shape(s, prop, S::Cylinder, {0, 2 * sz, 0}, {0.4f, 4 * sz, 0.4f},
                      {0.4f, 0.27f, 0.15f, 1});
                shape(s, prop, S::Sphere, {0, 5 * sz, 0}, Vec3{3, 2.6f, 3} * sz,
                      {0.2f, 0.5f, 0.2f, 1});
            } else if (k < 0.55f) {
                shape(s, prop, S::Cylinder, {0, 3 * sz, 0}, {0.3f, 6 * sz, 0.3f},
                      {0.55f, 0.4f, 0.25f, 1});
                shape(s, prop, S::Cone, {0, 6.2f * sz, 0}, Vec3{3.5f, 0.8f, 3.5f} * sz,
                      {0.3f, 0.6f, 0.2f, 1});
            } else if (k < 0.8f) {
                shape(s, prop, S::Sphere, {0, 0.5f * sz, 0}, Vec3{1.6f, 1.1f, 1.4f} * sz,
                      {0.25f, 0.55f, 0.2f, 1});
            } else if (k < 0.93f) {
                shape(s, prop, S::Sphere, {0, 0.3f * sz, 0}, Vec3{1.2f, 0.8f, 1} * sz,
                      {0.5f, 0.5f, 0.5f, 1});
            } else {
                // Huts ignore sz and are all one size.
                shape(s, prop, S::Box, {0, 1.2f, 0}, {3, 2.4f, 3}, {0.45f, 0.32f, 0.2f, 1});
                shape(s, prop, S::Cone, {0, 3.1f, 0}, {4, 1.4f, 4}, {0.8f, 0.7f, 0.4f, 1});
            }
        }
        for (int i = 0; i < 4; ++i) {
            GameObject& who = s.create("Walker");
            // Four figures side by side at x -3, -1, 1 and 3, in front of the camera.
            who.transform().localPosition = {-3.0f + 2 * i, 0, 6};
            auto& anim = who.addComponent<Animator>();
            anim.defineBool("walking", true);
            auto& fig = who.addComponent<FigureRenderer>();
            // Cycles through three builds: 0, 1, 2, then 0 again.
            fig.build = static_cast<FigureRenderer::Build>(i % 3);
            fig.material.colors = {{"skin", {0.9f, 0.7f, 0.55f, 1}},
                                   {"shirt", {0.8f, 0.2f, 0.2f, 1}},
                                   {"trousers", {0.2f, 0.2f, 0.5f, 1}}};
        }
        GameObject& sun = s.create("Sun");
        sun.transform().setEulerAngles({50, -40, 0});
        sun.addComponent<DirectionalLight>();
        s.create("Sky").addComponent<SkyAndFog>();
        GameObject& cam = s.create("Main Camera");
        cam.tag = "MainCamera";
        cam.transform().localPosition = {0, 2.5f, -4};
        cam.transform().setEulerAngles({10, 0, 0});
        cam.addComponent<Camera>();
    }
};

// The command line's settings; an empty `only` runs all cases.
struct Args {
    int frames = 600;
    bool shadows = true;
    int shadowMap = 0;  // as the game chooses
    std::string only;
    int width = 1280, height = 720;
};

Result run(const std::string& name, const Args& args, const DesktopSettings& settings,
           std::function<void(Engine&)> open, std::string& renderer) {
    std::string error;
    auto window = DesktopBackend::open(settings, error);
    if (!window) {
        std::cerr << "desktop_frame_bench: " << error << "\n";
        std::exit(2);
    }
    renderer = window->rendererName();
    ManualClock clock;
    std::vector<double> ms, drawMs, mainMs;
    double allCpu = 0;
    RenderStats stats;
    auto store = SavedState::inMemory();
    {
        GameRuntime runtime(clock);
        Engine& engine = runtime.engine();
        engine.setSavedState(store.get());
        // A match in motion: no tutorial holding the game still, the bot hiding.
        store->setInt("Demo", 1);
        store->setInt("GameMode", 0);
        engine.addSceneBuiltHook([](Scene& scene) {
            if (scene.buildIndex() == 1 || scene.buildIndex() == 2)
                scene.create("Bot").addComponent<MatchBot>();
        });
        Config config;
        FrontServices services(engine, config, "/tmp/hs-bench", true);
        DesktopAttachment attached(window.get(), engine);
        const bool empty = !open;
        if (!empty) open(engine);
        auto frame = [&] {
            window->pollEvents();
            clock.advance(1.0 / 60);
            if (empty)
                window->presentEmptyFrame();
            else
                engine.frame();
        };
        for (int i = 0; i < 60; ++i) frame();  // loading, first uploads, caches
        const int redrawsBefore = window->frameStats().staticShadowDraws;
        const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < args.frames; ++i) {
            auto t0 = Clock::now();
            const double mainStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            frame();
            mainMs.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - mainStart);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            drawMs.push_back(window->drawSeconds() * 1000);
        }
        allCpu = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / args.frames;
        stats = window->frameStats();
        stats.staticShadowDraws -= redrawsBefore;
        engine.shutdown();
    }
    Result r = summarise(name, ms, stats);
    r.drawMedian = percentile(drawMs, 0.5);
    r.mainCpu = percentile(mainMs, 0.5);
    r.allCpu = allCpu;
    return r;
}

}  // namespace
}  // namespace hs

int main(int argc, char** argv) {
    using namespace hs;
    Args args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            args.frames = std::max(10, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--no-shadows"))
            args.shadows = false;
        else if (!std::strcmp(argv[i], "--shadow-map") && i + 1 < argc)
            args.shadowMap = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            args.only = argv[++i];
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc &&
                 std::sscanf(argv[++i], "%dx%d", &args.width, &args.height) == 2 &&
                 args.width > 0 && args.height > 0)
            continue;
        else {
            std::cerr << "usage: desktop_frame_bench [--frames N] [--size WxH] [--no-shadows] "
                         "[--shadow-map N] [--only NAME]\n";
            return 2;
        }
    }
    log::setLevel("error");
    DesktopSettings settings;
    settings.width = args.width;
    settings.height = args.height;
    settings.shadows = args.shadows;
    settings.shadowMapSize = args.shadowMap;
    settings.vsync = false;
    settings.capWithoutVsync = false;
    settings.audio = false;
    settings.screenshotFile = "";  // real frames, but timed against a fixed game clock

    struct Case {
        std::string name;
        std::function<void(Engine&)> open;
    };
    auto gameScene = [](int index) {
        return [index](Engine& engine) {
            std::string error;
            if (!registerGameContent(engine, ContentSettings{"/tmp/hs-bench/navcache"}, error)) {
                std::cerr << "desktop_frame_bench: " << error << "\n";
                std::exit(2);
            }
            engine.openScene(index);
        };
    };
    std::vector<Case> cases{
        {"empty", nullptr},
        {"props-1500",
         [](Engine& engine) {
             engine.addScene(50, "PropField", [] { return std::make_unique<PropField>(); });
             engine.openScene(50);
         }},
        {"Scene01", gameScene(1)},
        {"Scene02", gameScene(2)},
    };
    std::vector<Result> results;
    std::string renderer;
    for (auto& c : cases)
        if (args.only.empty() || args.only == c.name || c.name == "empty")
            results.push_back(run(c.name, args, settings, c.open, renderer));

    const std::string map = args.shadowMap > 0 ? std::to_string(args.shadowMap) : "auto";
    std::printf("%s, %dx%d, shadows %s (map %s), %d frames each\n", renderer.c_str(), args.width,
                args.height, args.shadows ? "on" : "off", map.c_str(), args.frames);
    std::printf("%-12s %10s %10s %11s %9s %9s %11s %11s %9s %15s\n", "frame", "median ms", "p99 ms",
                "drawing ms", "main CPU", "all CPU", "draw calls", "triangles", "x empty",
                "shadow redraws");
    const double base = results.front().median;
    for (auto& r : results)
        std::printf("%-12s %10.2f %10.2f %11.2f %9.2f %9.1f %11d %11lld %8.1fx %15d\n",
                    r.name.c_str(), r.median, r.p99, r.drawMedian, r.mainCpu, r.allCpu, r.drawCalls,
                    r.triangles, base > 0 ? r.median / base : 0.0, r.shadowRedraws);
    return 0;
}
