#pragma once
// Asks the version endpoint which version is published for this app's package and compares it
// with the installed one, once per app run (retrying every 3 s of real time after errors).
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class VersionManager : public Behaviour {
public:
    static constexpr float kRetrySeconds = 3;

    std::string installedVersionString;
    std::string onlineVersionString;
    int installedVersion = 0;
    int onlineVersion = 0;
    bool parsingFailed = false;
    bool onlineVersionFetched = false;
    std::string serverAddress;

    // The live version manager; creates one on an object "VersionManager" that survives
    // scene changes when there is none (its check starts with it).
    static VersionManager& Instance();
    // Whether one is alive, without creating one.
    static bool exists() { return static_cast<bool>(_instance); }

    bool HasReliableInfo() const { return !parsingFailed && onlineVersionFetched; }
    bool UpdateAvailable() const { return onlineVersion > installedVersion; }

    // Each "."-separated part that reads as a decimal integer (optionally signed, white space
    // around it allowed) makes the number ten times itself plus the part; a part that does not
    // sets `failed` and is skipped. "1.2.3" is 123, "1.10" and "2.0" are both 20.
    static int versionNumber(const std::string& text, bool& failed);

    VersionManager();
    void awake() override;
    void start() override;

private:
    Sequence CheckVersion();
    void keep();

    static inline Ref<VersionManager> _instance;
};

}  // namespace hs
