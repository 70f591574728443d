#include "app/game_app.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <iostream>
#include <random>

#include "app/automation.hpp"
#include "app/config.hpp"
#include "app/describe_scene.hpp"
#include "app/front_services.hpp"
#include "app/runtime.hpp"
#include "app/script_runner.hpp"
#include "app/sign_in_answerer.hpp"
#include "app/window.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/saved_state.hpp"
#include "platform/ui/ui_query.hpp"
#include "scenes/gameplay_scene.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs {

namespace {

std::atomic<bool> gStopRequested{false};

void onStopSignal(int) {
    gStopRequested = true;
}

nlohmann::json savedStateJson(const SavedState& store) {
    nlohmann::json out = nlohmann::json::object();
    for (auto& [key, value] : store.entries()) {
        if (auto* i = std::get_if<int>(&value))
            out[key] = {{"kind", "int"}, {"value", *i}};
        else
            out[key] = {{"kind", "string"}, {"value", std::get<std::string>(value)}};
    }
    return out;
}

int fail(const std::string& message) {
    std::cerr << "hideandseek: " << message << "\n";
    return 2;
}

}  // namespace

int runGame(const Options& options) {
    Config config;
    if (!options.configFile.empty()) {
        std::string error;
        auto loaded = loadConfig(options.configFile, error);
        if (!loaded) return fail(error);
        config = *loaded;
    }
    log::setLevel(config.logLevel);

    std::optional<ScriptRunner> script;
    if (!options.scriptFile.empty()) {
        std::string error;
        script = ScriptRunner::load(options.scriptFile, error);
        if (!script) return fail(error);
    }

    // The window opens before anything is read or built, so a missing display fails at once.
    std::string error;
    std::unique_ptr<DesktopBackend> window;
    if (!options.headless) {
        window = openWindow(options, config, error);
        if (!window) return fail(error);
    }

    auto dir = dataDirectory(options.dataDir.empty() ? config.dataDir : options.dataDir);
    std::optional<SignInAccount> account;
    if (!options.user.empty()) {
        auto password = SignInAnswerer::readPassword(options.passwordFile, error);
        if (!password) return fail(error);
        account = SignInAccount{options.user, *password};
    }
    // Describing a scene plays no match: it must not count one in the player's statistics.
    auto store = options.describeScene.empty() ? SavedState::open(dir / "saved.db", error)
                                               : SavedState::inMemory();
    if (!store) return fail(error);

    Random::seed(options.seed ? *options.seed : std::random_device{}());

    // A window paces frames in real time; headless runs and screenshots simulate a fixed rate
    // on a manual clock, deterministic and as fast as the machine allows.
    ManualClock clock;
    SteadyClock realClock;
    const bool realTime = window && options.screenshotFile.empty();
    const double frameTime = 1.0 / (options.fps > 0 ? options.fps : config.fps);
    int exitCode = 0;
    {
        GameRuntime runtime(realTime ? static_cast<Clock&>(realClock) : clock);
        Engine& engine = runtime.engine();
        DesktopAttachment attached(window.get(), engine);
        engine.setSavedState(store.get());
        FrontServices services(engine, config, dir, /*headless=*/!window,
                               /*unattended=*/!window || options.bot, account);
        if (!registerGameContent(engine, ContentSettings{dir / "navcache"}, error))
            return fail(error);
        MatchAutomation automation;
        installMatchAutomation(engine, options, automation);
        // Bad scene data stops the run before it starts, with the file and field named.
        try {
            if (!options.describeScene.empty()) {
                std::cout << describeScene(runtime, options.describeScene).dump() << "\n";
                return 0;
            }
            engine.openScene(options.scene.value_or(kMenuScene));
        } catch (const SceneDataError& e) {
            return fail(e.what());
        }

        gStopRequested = false;
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);

        while (engine.running()) {
            if (gStopRequested) {
                log::info("Stopped by a signal; saving progress");
                break;
            }
            if (options.frames && engine.time().frameCount >= *options.frames) break;
            if (options.seconds && engine.time().unscaledTime + 1e-9 >= *options.seconds) break;
            // Without a script a decided match ends the run; with one, the script decides, and
            // a screenshot run goes on until its picture is taken.
            if (automation.decided && !script && options.screenshotFile.empty()) break;
            if (script) {
                auto status = script->beforeFrame(engine, automation.decided);
                if (status == ScriptRunner::Status::Failed) {
                    std::cerr << "hideandseek: " << script->error() << "\n";
                    exitCode = 2;
                    break;
                }
                if (status == ScriptRunner::Status::Finished) break;
            }
            if (window) window->pollEvents();
            clock.advance(frameTime);
            engine.frame();
            if (window && window->screenshotDone()) {
                if (!window->screenshotError().empty()) {
                    std::cerr << "hideandseek: " << window->screenshotError() << "\n";
                    exitCode = 1;
                }
                break;
            }
        }
        if (window && !options.screenshotFile.empty() && !window->screenshotDone() &&
            exitCode == 0) {
            std::cerr << "hideandseek: the run ended after " << engine.time().unscaledTime
                      << " s, before --after " << options.screenshotAfter
                      << " s: no screenshot written\n";
            exitCode = 2;
        }
        engine.shutdown();
        if (options.dumpUi) std::cout << dumpWidgets().dump() << "\n";
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    if (options.dumpSaved) std::cout << savedStateJson(*store).dump() << "\n";
    std::cout.flush();
    return exitCode;
}

}  // namespace hs
