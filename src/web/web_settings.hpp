#pragma once
// Addresses and access codes of the web services, read from the [leaderboard] and [version]
// sections of the configuration file; the defaults reach a local `scripts/serve`.
#include <string>

namespace hs {

struct WebSettings {
    std::string leaderboardServer = "http://127.0.0.1:8080";
    // The development pair the local server's default configuration also carries.
    std::string leaderboardWriteCode = "dev-write-Hk4q9TzW2mXb";
    std::string leaderboardReadCode = "dev-read-Pn7c3RvY8sLd";
    std::string versionServer = "http://127.0.0.1:8080";
    // The game's own page in the app store, opened by the update prompt's Yes.
    std::string storeLink = "https://play.google.com/store/apps/details?id=com.hideandseek.game";
};

// The settings of this run; the app fills them from its configuration before any scene.
WebSettings& webSettings();

// Percent-encodes one path segment: everything but letters, digits and "-._~".
std::string encodeSegment(const std::string& text);

}  // namespace hs
