#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "run_game.hpp"

namespace hs::test {
namespace {

TEST(Cli, HelpListsTheAutomationFlags) {
    auto dir = scratchDir("help");
    GameRun run = runGame({"--help"}, dir);
    EXPECT_EQ(run.exitCode, 0);
    for (const char* flag : {"--headless", "--data-dir", "--config", "--seed", "--fps", "--frames",
                             "--seconds", "--scene", "--script", "--dump-saved", "--dump-ui"})
        EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
}

TEST(Cli, HeadlessRunEndsAfterItsFramesAndDumpsSavedStateAsJson) {
    auto dir = scratchDir("frames");
    GameRun run = runGame({"--headless", "--frames", "60", "--dump-saved", "--dump-ui",
                           "--data-dir", (dir / "data").string()},
                          dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The last argument turns parse exceptions off: text that is not JSON gives a discarded value,
    // which is_object() then reports with the output. The saved state must be the last line, after
    // the dump of the interface.
    auto saved = nlohmann::json::parse(run.lastLine(), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "saved.db"));
}

// A headless run simulates frames far faster than real time; a server that is down is still
// asked again only every 3 s of the wall clock, not of the simulated one.
TEST(Cli, AHeadlessRunRetriesTheVersionCheckOnTheWallClock) {
    auto dir = scratchDir("wall-retries");
    writeFile(dir / "down.toml", "[version]\nserver = \"http://127.0.0.1:1\"\n");
    const auto start = std::chrono::steady_clock::now();
    GameRun run = runGame({"--headless", "--seconds", "3000", "--config",
                           (dir / "down.toml").string(), "--data-dir", (dir / "data").string()},
                          dir);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t asked = 0;
    for (std::size_t at = 0; (at = run.err.find("Installed Version", at)) != std::string::npos;
         ++at)
        ++asked;
    EXPECT_GE(asked, 1u);
    EXPECT_LE(asked, 2 + static_cast<std::size_t>(wall / 3))
        << "asked " << asked << " times in " << wall << " s of wall time";
}

// An until step waits for a label, found by its name or by its parent's and its own.
TEST(Cli, AnUntilStepGoesOnOnceTheNamedLabelReadsItsText) {
    auto dir = scratchDir("until");
    // The first step names the label with its parent, the second by its own name alone; the quit
    // step comes after both, and --seconds bounds the run.
    writeFile(dir / "until.jsonl",
              "{\"until\": \"MainPanel/TitleLabel\", \"text\": \"Hide & Seek\"}\n"
              "{\"until\": \"TitleLabel\", \"text\": \"Hide & Seek\"}\n{\"quit\": true}\n");
    GameRun run = runGame({"--headless", "--seconds", "30", "--script",
                           (dir / "until.jsonl").string(), "--data-dir", (dir / "data").string()},
                          dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("script: MainPanel/TitleLabel reads \"Hide & Seek\""), std::string::npos)
        << run.err;
}

// A press waits while its button is bound but covered or hidden: from the first frame, the
// start-up cover lies over the menu and each panel opens after the press before it. A button
// that stays out of view fails the run once 60 s have passed, naming why.
TEST(Cli, APressWaitsForItsButtonUntilAPlayerCouldPressIt) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int exitCode;
        const char* says;
    } cases[] = {
        {"through-the-menu",
         {"{\"press\": \"PlayGameButton\"}", "{\"press\": \"SelectButton\"}",
          "{\"press\": \"PlayOffline\"}", "{\"scene\": \"Scene01\"}", "{\"frames\": 3}"},
         0,
         "hiding"},
        {"never-shown",
         {"{\"press\": \"QuitGameYes\"}"},
         2,
         "Cannot press \"QuitGameYes\": button \"QuitPanelYes\" is inside panel \"QuitPanel\" "
         "out of view (still after 60 s)"},
    };
    for (const Case& c : cases) {
        auto dir = scratchDir(std::string("press-") + c.name);
        std::string script;
        for (const std::string& step : c.steps) script += step + "\n";
        writeFile(dir / "script.jsonl", script);
        GameRun run =
            runGame({"--headless", "--seconds", "600", "--script", (dir / "script.jsonl").string(),
                     "--data-dir", (dir / "data").string()},
                    dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << c.name << "\n" << run.err;
    }
}

struct BadInput {
    const char* name;
    std::vector<std::string> args;  // "{dir}" is replaced by the scratch directory
    const char* expectedInMessage;
};

// Found by GoogleTest through the argument's namespace, so it must stay beside the type; failures
// then print the case's name instead of raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class CliBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliBadInput, FailsWithExitCode2AndAClearMessageLeavingSavedProgressAlone) {
    const BadInput& c = GetParam();
    auto dir = scratchDir(std::string("bad-") + c.name);
    writeFile(dir / "not-json.jsonl", "{\"wait\": 1}\nthis is not json\n");
    writeFile(dir / "unknown-step.jsonl", "{\"dance\": true}\n");
    writeFile(dir / "unknown-handler.jsonl", "{\"frames\": 2}\n{\"press\": \"NoSuchButton\"}\n");
    writeFile(dir / "until-without-text.jsonl", "{\"until\": \"TitleLabel\"}\n");
    writeFile(dir / "bad.toml", "[game]\nfps = \"fast\"\n");
    writeFile(dir / "bad-server.toml", "[online]\nserver = \"localhost:0\"\n");
    writeFile(dir / "absent-ca.toml",
              "[tls]\nca_file = \"" + (dir / "absent.pem").string() + "\"\n");
    writeFile(dir / "ftp-social.toml", "[social]\nurl = \"ftp://example.org\"\n");
    // A copy of the shipped screens with a bad menu.
    std::filesystem::create_directories(dir / "screens");
    for (const auto& shipped : std::filesystem::directory_iterator(
             std::filesystem::path(HS_SOURCE_DIR) / "assets/screens"))
        std::filesystem::copy_file(shipped.path(), dir / "screens" / shipped.path().filename());
    std::filesystem::remove(dir / "screens" / "menu.json");
    writeFile(dir / "screens" / "menu.json",
              "{\"widgets\": [{\"name\": \"MenuCanvas\", \"kind\": \"slider\"}]}\n");
    std::filesystem::create_directories(dir / "garbage");
    writeFile(dir / "garbage" / "saved.db", "these bytes are not a database, and must stay so");
    const std::string before = readFile(dir / "garbage" / "saved.db");

    std::vector<std::string> args{"--headless", "--frames", "10"};
    bool dataDirGiven = false;
    for (std::string a : c.args) {
        if (auto at = a.find("{dir}"); at != std::string::npos) a.replace(at, 5, dir.string());
        dataDirGiven = dataDirGiven || a == "--data-dir";
        args.push_back(a);
    }
    if (!dataDirGiven) {
        args.push_back("--data-dir");
        args.push_back((dir / "data").string());
    }
    GameRun run = runGame(args, dir);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.expectedInMessage), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir / "garbage" / "saved.db"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadInput,
    ::testing::Values(
        BadInput{"fps", {"--fps", "0"}, "--fps"}, BadInput{"scene", {"--scene", "7"}, "--scene"},
        BadInput{"frames", {"--frames", "ten"}, "--frames"},
        BadInput{"option", {"--no-such-option"}, "no-such-option"},
        BadInput{"missing-config", {"--config", "{dir}/absent.toml"}, "absent.toml"},
        BadInput{"bad-config", {"--config", "{dir}/bad.toml"}, "game.fps"},
        BadInput{"server-empty-port", {"--server", "localhost:"}, "HOST:PORT"},
        BadInput{"server-with-path", {"--server", "localhost/x"}, "HOST:PORT"},
        BadInput{"server-port-out-of-range", {"--server", "127.0.0.1:70000"}, "HOST:PORT"},
        BadInput{"config-server", {"--config", "{dir}/bad-server.toml"}, "online.server"},
        BadInput{"absent-ca-file", {"--config", "{dir}/absent-ca.toml"}, "tls.ca_file"},
        BadInput{"ftp-social", {"--config", "{dir}/ftp-social.toml"}, "social.url"},
        BadInput{"missing-script", {"--script", "{dir}/absent.jsonl"}, "absent.jsonl"},
        BadInput{"not-json", {"--script", "{dir}/not-json.jsonl"}, "not-json.jsonl line 2"},
        BadInput{"unknown-step", {"--script", "{dir}/unknown-step.jsonl"}, "unknown step"},
        BadInput{"unknown-handler", {"--script", "{dir}/unknown-handler.jsonl"}, "NoSuchButton"},
        BadInput{"until-without-text",
                 {"--script", "{dir}/until-without-text.jsonl"},
                 "an until step needs a \"text\" string"},
        BadInput{"store-not-a-database", {"--data-dir", "{dir}/garbage"}, "saved.db"},
        BadInput{"bad-screen-file",
                 {"--screens-dir", "{dir}/screens"},
                 "screens/menu.json: MenuCanvas.kind: unknown kind \"slider\""},
        BadInput{"missing-screens-dir", {"--screens-dir", "{dir}/absent"}, "--screens-dir"}),
    [](const auto& param) {
        std::string n = param.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
}  // namespace hs::test
