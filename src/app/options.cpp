#include "app/options.hpp"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

#include "app/config.hpp"
#include "platform/log.hpp"

namespace hs {

namespace {

// Whole numbers in [lo, hi] only: CLI11 alone takes "-1" for an unsigned 2^64 - 1.
CLI::Validator wholeNumber(unsigned long long lo, unsigned long long hi) {
    // CLI11 takes an empty string from a validator as success and any other string as the error
    // text to show.
    return CLI::Validator(
        [lo, hi](std::string& text) {
            unsigned long long value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, ec] = std::from_chars(text.data(), end, value);
            // from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and
            // "-1" all fail. "12abc" parses as 12 but stops at the "a", which the comparison with
            // `end` catches, and a number too large for the type sets `ec`.
            if (text.empty() || ec != std::errc() || stop != end || value < lo || value > hi)
                return fmt::format("{} is not a whole number from {} to {}", log::excerpt(text, 40),
                                   lo, hi);
            return std::string();
        },
        fmt::format("INT in {}..{}", lo, hi));
}

// Seconds: finite, at least `lo` (above it when `loOpen`), at most `hi`.
CLI::Validator seconds(double lo, bool loOpen, double hi) {
    return CLI::Validator(
        [lo, loOpen, hi](std::string& text) {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, ec] = std::from_chars(text.data(), end, value);
            const bool above = loOpen ? value > lo : value >= lo;
            // from_chars also reads "inf" and "nan", so being parsed is not enough. With `lo` 0,
            // the text "0" passes when the bound is closed (--after) and fails when it is open
            // (--seconds).
            if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value) ||
                !above || value > hi)
                return fmt::format("{} is not a number of seconds {} {:g} and at most {:g}",
                                   log::excerpt(text, 40), loOpen ? "above" : "from", lo, hi);
            return std::string();
        },
        fmt::format("SECONDS in {:g}..{:g}", lo, hi));
}

constexpr double kMaxSeconds = 1e9;  // some thirty years of simulated time

}  // namespace

ParseOutcome parseOptions(int argc, char** argv) {
    ParseOutcome out;
    Options& o = out.options;
    CLI::App app{"Hide & Seek: a third-person hide-and-seek game.", "hideandseek"};
    app.set_version_flag("--version", "hideandseek " HS_VERSION);
    auto* headless =
        app.add_flag("--headless", o.headless, "Run without a window (automation, servers, CI)");
    auto* screenshot =
        app.add_option("--screenshot", o.screenshotFile,
                       "Draw on a fixed clock, write the frame to this PNG file, exit")
            ->excludes(headless)
            ->check(
                [](const std::string& file) {
                    return file.empty() ? std::string("needs a file name") : std::string();
                },
                "FILE");
    app.add_option("--after", o.screenshotAfter,
                   "Seconds of simulated time before the --screenshot (default 0)")
        ->check(seconds(0, false, kMaxSeconds))
        ->needs(screenshot);
    app.add_option("--data-dir", o.dataDir,
                   "Where saved progress lives (default $XDG_DATA_HOME/hideandseek)");
    app.add_option("--config", o.configFile, "Configuration file (TOML)")->check(CLI::ExistingFile);
    app.add_option("--screens-dir", o.screensDir,
                   "Read the screens' layout files from DIR (default the assets' screens); a "
                   "changed file is read again when its screen next starts")
        ->check(CLI::ExistingDirectory);
    app.add_option("--seed", o.seed, "Seed of the random source, for repeatable runs")
        ->check(wholeNumber(0, std::numeric_limits<std::uint64_t>::max()));
    app.add_option("--fps", o.fps, "Simulated frames per second of a headless run (default 60)")
        ->check(CLI::Range(1, 1000));
    auto* frames = app.add_option("--frames", o.frames, "Stop after this many frames")
                       ->check(wholeNumber(1, 1'000'000'000'000));
    app.add_option("--seconds", o.seconds, "Stop after this much simulated time")
        ->check(seconds(0, true, kMaxSeconds))
        ->excludes(frames);
    auto* scene =
        app.add_option("--scene", o.scene, "Start in this scene (0 menu, 1 jungle, 2 island)")
            ->check(CLI::Range(0, 2));
    auto* script = app.add_option("--script", o.scriptFile, "Automation script (JSON Lines)")
                       ->check(CLI::ExistingFile);
    auto* dumpSaved =
        app.add_flag("--dump-saved", o.dumpSaved, "At exit, print every saved key as JSON");
    app.add_flag("--dump-ui", o.dumpUi, "At exit, print the active scene's widgets as JSON");
    auto* bot = app.add_flag("--bot", o.bot, "A bot plays the player's side of every match");
    auto* server =
        app.add_option("--server", o.server,
                       "The back end, HOST[:PORT]: its room relay (port 5055 unless given) and, "
                       "unless the configuration sets them, its web services (http://HOST:8080); "
                       "a headless run then follows the wall clock")
            ->check([](const std::string& text) {
                std::string host;
                int port = 0;
                return parseServerAddress(text, host, port)
                           ? std::string()
                           : std::string("expected HOST or HOST:PORT");
            });
    auto* user = app.add_option("--user", o.user,
                                "Answer the sign-in dialog with this user name (bots, tests)");
    app.add_option("--password-file", o.passwordFile,
                   "File holding the password for --user (its first line)")
        ->check(CLI::ExistingFile)
        ->needs(user);
    user->needs("--password-file");
    auto* mode =
        app.add_option("--mode", o.mode, "Play this role offline (saved as the chosen role)")
            ->check(CLI::IsMember({"hide", "seek"}));
    // A replay plays what it recorded: nothing else may choose or drive its match.
    app.add_option("--replay", o.replayFile,
                   "Play back a recorded match (from the data directory's replays/); headless it "
                   "prints the match's outcome line, as the match itself did")
        ->check(CLI::ExistingFile)
        ->excludes(scene)
        ->excludes(script)
        ->excludes(bot)
        ->excludes(mode)
        ->excludes(server)
        ->excludes(user)
        ->excludes(frames)
        ->excludes("--seconds")
        ->excludes("--seed");
    // Describing builds one scene and plays nothing: what these would do cannot happen.
    app.add_option("--describe-scene", o.describeScene,
                   "Build a gameplay scene (Scene01 or Scene02), print what it holds as JSON, exit")
        ->check(CLI::IsMember({"Scene01", "Scene02"}))
        ->excludes(scene)
        ->excludes(script)
        ->excludes(bot)
        ->excludes(dumpSaved);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        out.kind = ParseOutcome::Kind::Exit;
        out.exitCode = app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        out.kind = ParseOutcome::Kind::Exit;
        out.exitCode = app.exit(e);
    } catch (const CLI::ParseError& e) {
        out.kind = ParseOutcome::Kind::Exit;
        std::cerr << "hideandseek: " << e.what() << "\nRun with --help for the options.\n";
        out.exitCode = 2;
    }
    return out;
}

}  // namespace hs
