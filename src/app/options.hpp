#pragma once
// Command line of the hideandseek binary.
#include <optional>
#include <string>

namespace hs {

struct Options {
    bool headless = false;
    std::string screenshotFile;  // write the frame to this PNG after screenshotAfter, then exit
    double screenshotAfter = 0;  // seconds of simulated time
    std::string dataDir;         // empty: the XDG data directory
    std::string configFile;
    std::string screensDir;  // empty: assets/screens
    std::optional<unsigned long long> seed;
    int fps = 0;  // 0: the configuration's value (default 60)
    std::optional<long long> frames;
    std::optional<double> seconds;
    std::optional<int> scene;
    std::string scriptFile;
    bool dumpSaved = false;
    bool dumpUi = false;
    std::string describeScene;  // build this scene, print what it holds, exit
    bool bot = false;           // the bot plays the player's side
    std::string server;         // HOST:PORT of the room server; overrides [online] server
    // Answer the social network's sign-in dialog with this account whenever it opens.
    std::string user;
    std::string passwordFile;
    std::string mode;        // "hide" or "seek": saved as "GameMode" before the first scene
    std::string replayFile;  // play back this recorded match
};

struct ParseOutcome {
    enum class Kind { Run, Exit } kind = Kind::Run;
    int exitCode = 0;
    Options options;
};

// Parses argv; --help and bad arguments return Kind::Exit with the code to end with
// (0 for help, 2 for bad arguments), having printed what the user needs to read.
ParseOutcome parseOptions(int argc, char** argv);

}  // namespace hs
