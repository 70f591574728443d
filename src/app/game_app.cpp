#include "app/game_app.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <system_error>

#include "app/automation.hpp"
#include "app/config.hpp"
#include "app/describe_scene.hpp"
#include "app/front_services.hpp"
#include "app/match_reporter.hpp"
#include "app/online_play.hpp"
#include "app/replay_menu.hpp"
#include "app/replay_player.hpp"
#include "app/replay_recorder.hpp"
#include "app/runtime.hpp"
#include "app/script_runner.hpp"
#include "app/sign_in_answerer.hpp"
#include "app/window.hpp"
#include "app/window_memory.hpp"
#include "bot/match_bot.hpp"
#include "frontend/replay_bar.hpp"
#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/data_dir_lock.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/saved_state.hpp"
#include "platform/ui/ui_query.hpp"
#include "scenes/gameplay_scene.hpp"
#include "scenes/scene_catalog.hpp"
#include "scenes/screen_files.hpp"

namespace hs {

namespace {

std::atomic<bool> gStopRequested{false};

// What a background scene load takes on the simulated clock: about what it takes in a window,
// and enough frames for the loading screen to be seen in a screenshot run.
constexpr int kSimulatedLoadFrames = 15;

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

// Stored text may hold bytes that are not UTF-8 (an edited or damaged file); they are printed
// as U+FFFD rather than failing the whole dump.
std::string printable(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::unique_ptr<DataDirLock> lockDataDirectory(const std::filesystem::path& dir,
                                               std::string& error) {
    DataDirLock::Outcome outcome;
    long holder = 0;
    std::string why;
    auto lock = DataDirLock::acquire(dir, outcome, holder, why);
    if (outcome == DataDirLock::Outcome::InUse)
        error = fmt::format(
            "saved progress folder {} is in use by another copy of the game ({}); give this "
            "copy a folder of its own with --data-dir",
            dir.string(), holder ? fmt::format("process {}", holder) : "process unknown");
    else if (!lock)
        error = fmt::format(
            "saved progress folder {} cannot be used ({}); check that the game may write "
            "there, then start again",
            dir.string(), why);
    return lock;
}

int fail(const std::string& message) {
    std::cerr << "hideandseek: " << message << "\n";
    return 2;
}

// A replay starts from the progress its match started from, kept in memory: playing it back
// changes nothing the player has.
std::unique_ptr<SavedState> replayStore(const ReplayFile& tape) {
    auto store = SavedState::inMemory();
    for (const auto& [key, value] : tape.saved) {
        if (auto* i = std::get_if<int>(&value))
            store->setInt(key, *i);
        else
            store->setString(key, std::get<std::string>(value));
    }
    return store;
}

// A folder of its own for what a replay's services write (analytics, sign-in), removed after.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hs-replay-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The recording ends where its match was decided: a replay that gets there otherwise, or not
// at all, did not play the recorded match, and says so instead of passing for it.
int checkReplayEnd(const ReplayPlayer& replay, bool decided, const std::string& file) {
    if (!decided)
        return fail(
            fmt::format("replay {} did not play back to its recorded end (its match "
                        "went another way)",
                        file));
    const auto outcome = shownOutcome();
    if (!outcome || outcome->dump() != replay.tape().outcome)
        return fail(fmt::format("replay {} ended another way than its recorded match ({})", file,
                                replay.tape().outcome));
    return 0;
}

}  // namespace

int runGame(const Options& options) {
    // A write past a file-size limit or to a closed pipe fails with an error we report,
    // instead of ending the game on the spot and losing what it has not saved.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    Config config;
    std::error_code noFile;
    const std::filesystem::path configFile =
        !options.configFile.empty() ? std::filesystem::path(options.configFile)
        : std::filesystem::exists(playerConfigFile(), noFile) ? playerConfigFile()
                                                              : std::filesystem::path();
    if (!configFile.empty()) {
        std::string error;
        auto loaded = loadConfig(configFile, error);
        if (!loaded) return fail(error);
        config = *loaded;
        for (const std::string& warning : config.warnings)
            std::cerr << "hideandseek: warning: " << warning << "\n";
    }
    log::setLevel(config.logLevel);

    std::optional<ReplayPlayer> replay;
    if (!options.replayFile.empty()) {
        std::string error;
        auto tape = ReplayFile::read(options.replayFile, HS_VERSION, error);
        if (!tape) return fail(error);
        replay.emplace(std::move(*tape));
    }

    std::optional<ScriptRunner> script;
    if (!options.scriptFile.empty()) {
        std::string error;
        script = ScriptRunner::load(options.scriptFile, error);
        if (!script) return fail(error);
    }

    const std::string dirGiven = options.dataDir.empty() ? config.dataDir : options.dataDir;
    auto dir = dataDirectory(dirGiven);
    // A picture is always taken at the configured size; otherwise the window opens as the
    // player left it, unless the configuration file sets it.
    const bool windowKept = options.screenshotFile.empty() && !config.windowGiven;

    // The window opens before anything is read or built, so a missing display fails at once.
    std::string error;
    std::unique_ptr<DesktopBackend> window;
    if (!options.headless) {
        // A replay's clock starts where its match did: its picture is taken that much later.
        Options windowOptions = options;
        if (replay) windowOptions.screenshotAfter += replay->tape().start.unscaledTime;
        Config windowConfig = config;
        if (auto last = windowKept ? rememberedWindow(dir) : std::nullopt) {
            windowConfig.desktop.width = last->width;
            windowConfig.desktop.height = last->height;
            windowConfig.desktop.fullscreen = last->fullscreen;
        }
        window = openWindow(windowOptions, windowConfig, error);
        if (!window) return fail(error);
    }

    if (!options.screensDir.empty()) setScreensDirectory(options.screensDir);
    std::optional<SignInAccount> account;
    if (!options.user.empty()) {
        auto password = SignInAnswerer::readPassword(options.passwordFile, error);
        if (!password) return fail(error);
        account = SignInAccount{options.user, *password};
    }
    // Describing a scene plays no match, and a replay plays one again: neither may count one
    // in the player's statistics.
    const bool playing = options.describeScene.empty() && !replay;
    std::unique_ptr<DataDirLock> lock;
    if (playing && !(lock = lockDataDirectory(dir, error))) return fail(error);
    auto store = playing  ? SavedState::open(dir / "saved.db", error)
                 : replay ? replayStore(replay->tape())
                          : SavedState::inMemory();
    if (!store) return fail(error);
    // Only a replay needs one: other runs make no temporary folder.
    std::optional<ScratchDirectory> scratch;
    if (replay) scratch.emplace();
    if (replay && scratch->path.empty())
        return fail("no temporary folder could be made for the replay");
    const std::filesystem::path servicesDir = replay ? scratch->path : dir;

    Random::seed(options.seed ? *options.seed : std::random_device{}());

    // A window paces frames in real time; headless runs and screenshots simulate a fixed rate
    // on a manual clock, deterministic and as fast as the machine allows. A headless run that
    // plays online follows the wall clock too: the other players and the room's waits are real.
    ManualClock clock;
    SteadyClock realClock;
    // A replay plays an offline match again: it has no business with a room server.
    const std::string server =
        replay ? std::string()
               : onlineServer(options, config.online, /*windowed=*/window != nullptr);
    if (std::string host; !server.empty()) {
        int port = 0;
        parseServerAddress(server, host, port);
        followServer(config, host);
    }
    const bool paced = !window && !server.empty();
    // A replay runs on the recorded frame times, in a window paced to them.
    const bool realTime = !replay && ((window && options.screenshotFile.empty()) || paced);
    const double frameTime = 1.0 / (options.fps > 0 ? options.fps : config.fps);
    GameManager::onlineHideTime = static_cast<float>(config.online.hideSeconds);
    GameManager::onlineSeekTime = static_cast<float>(config.online.seekSeconds);
    ConnectAndJoinRandom::countdownSeconds = static_cast<float>(config.online.countdownSeconds);
    MatchBot::retouchSeconds = config.online.botRetouchSeconds;
    int exitCode = 0;
    {
        GameRuntime runtime(realTime ? static_cast<Clock&>(realClock) : clock);
        Engine& engine = runtime.engine();
        if (!realTime) engine.setSimulatedLoadFrames(kSimulatedLoadFrames);
        // Network retries wait on the wall clock however fast frames are simulated.
        engine.sequences().setWallClock(&realClock);
        DesktopAttachment attached(window.get(), engine);
        engine.setSavedState(store.get());
        FrontServices services(engine, config, servicesDir, /*headless=*/!window,
                               /*unattended=*/!window || options.bot, account);
        if (!registerGameContent(engine, ContentSettings{cacheDirectory(dirGiven) / "navcache"},
                                 error))
            return fail(error);
        std::unique_ptr<OnlinePlay> online;
        if (!server.empty()) online = std::make_unique<OnlinePlay>(server, config.online);
        FramePacer pacer(frameTime);
        MatchAutomation automation;
        installMatchAutomation(engine, options, automation, replay ? &*replay : nullptr);
        if (playing) {
            ReplayRecorder::installFor(engine, dir / "replays");
            offerReplays(dir, /*headless=*/!window);
        }
        if (replay && window)
            engine.addSceneBuiltHook([](Scene& scene) {
                if (scene.buildIndex() != 1 && scene.buildIndex() != 2) return;
                const auto layout = screenLayout("replay.json");
                layout->logMiswired(layout->build(scene, {}));
            });
        // Bad scene data stops the run before it starts, with the file and field named.
        try {
            if (!options.describeScene.empty()) {
                std::cout << printable(describeScene(runtime, options.describeScene)) << "\n";
                return 0;
            }
            if (replay) replay->startClock(engine);
            engine.openScene(replay ? replay->tape().scene : options.scene.value_or(kMenuScene));
        } catch (const SceneDataError& e) {
            return fail(e.what());
        }
        // Checked once every input is known good, so a bad one is the error named. Headless,
        // nothing but these ends a run: without one it would spin at full speed for ever.
        if (!window && !script && !replay && !options.bot && !options.frames && !options.seconds)
            return fail(
                "a headless run needs something to end it: --bot --scene 1 plays a whole match "
                "(--scene 2 the island), --frames N or --seconds S stop after that long, "
                "--script FILE drives it; for a picture use --screenshot FILE (without "
                "--headless; scripts/play draws it on a virtual screen)");

        // A replay's outcome is checked against the recording's once, when it is decided; in a
        // window the viewer may start it again from the recorded beginning.
        bool replayChecked = false;
        auto restartReplay = [&] {
            auto fresh = replayStore(replay->tape());
            engine.setSavedState(fresh.get());
            store = std::move(fresh);
            Input::reset();
            replay->rewind();
            ReplayBar::controls = {};
            automation.decided = false;
            replayChecked = false;
            replay->startClock(engine);
            engine.openScene(replay->tape().scene);
        };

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
            // a screenshot run goes on until its picture is taken. A replay in a window stays,
            // so that the viewer sees the end and may start again.
            if (automation.decided && !script && options.screenshotFile.empty() &&
                !(replay && window))
                break;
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
            if (replay && window && ReplayBar::controls.restart) {
                try {
                    restartReplay();
                } catch (const SceneDataError& e) {
                    return fail(e.what());
                }
                continue;
            }
            if (replay && window && ReplayBar::controls.paused) {
                engine.redraw();
                replay->pace(1);
                continue;
            }
            if (!replay)
                clock.advance(frameTime);
            else if (!replay->beforeFrame(engine, clock, automation.decided))
                break;
            if (online) online->service();
            try {
                engine.frame();
            } catch (const SceneDataError& e) {  // a scene loaded later in the run
                std::cerr << "hideandseek: " << e.what() << "\n";
                exitCode = 2;
                break;
            }
            if (replay && automation.decided && !replayChecked) {
                replayChecked = true;
                if ((exitCode = checkReplayEnd(*replay, true, options.replayFile))) break;
            }
            if (paced) pacer.wait();
            if (replay && window) replay->pace(ReplayBar::controls.speed);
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
        // A picture taken before the end is all a screenshot run of a replay asks for.
        if (replay && exitCode == 0 && !replayChecked && !(window && window->screenshotDone()))
            exitCode = checkReplayEnd(*replay, automation.decided, options.replayFile);
        if (window && playing && windowKept) rememberWindow(dir, window->placement());
        engine.shutdown();
        if (options.dumpUi) std::cout << printable(dumpWidgets()) << "\n";
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    // The last write at exit failed: what this run changed is not on disk and is not shown as
    // if it were.
    if (store->dirty() && !store->flush()) {
        std::cerr << "hideandseek: saved progress could not be written to "
                  << store->file().string() << " (" << store->writeFailure()
                  << "); this run's latest changes are lost\n";
        return 1;
    }
    if (options.dumpSaved) std::cout << printable(savedStateJson(*store)) << "\n";
    std::cout.flush();
    return exitCode;
}

}  // namespace hs
