#pragma once
// Where the cloud handler finds its services, set by the app from its configuration before
// the first scene: the cloud database's address and the social graph's, below which every
// user's picture lies.
#include <string>

namespace hs {

struct SocialSettings {
    std::string databaseUrl = "http://127.0.0.1:8080";
    std::string graphEndpoint = "http://127.0.0.1:8080/";  // ends with "/"
};

inline SocialSettings& socialSettings() {
    static SocialSettings settings;
    return settings;
}

}  // namespace hs
