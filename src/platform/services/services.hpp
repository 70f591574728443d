#pragma once
// Where game code finds the device and the online services. The app installs the real
// implementations for its run; tests install their own. Without one, a quiet stand-in
// answers: it logs what was asked and reports that nothing is available.
#include "platform/services/ad_network.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/auth_service.hpp"
#include "platform/services/cloud_database.hpp"
#include "platform/services/cloud_setup.hpp"
#include "platform/services/device.hpp"
#include "platform/services/http_client.hpp"
#include "platform/services/social_network.hpp"

namespace hs {

struct Services {
    static AdNetwork& adNetwork();
    static RewardedVideoService& rewardedVideo();
    static Analytics& analytics();
    static Device& device();
    static HttpClient& http();
    static SocialNetworkClient& social();
    static AuthService& auth();
    static CloudDatabase& database();
    static CloudSetup& cloudSetup();

    // Installs (or, with nullptr, removes) one service; the caller keeps it alive while
    // installed.
    static void setAdNetwork(AdNetwork* network);
    static void setRewardedVideo(RewardedVideoService* service);
    static void setAnalytics(Analytics* analytics);
    static void setDevice(Device* device);
    static void setHttp(HttpClient* client);
    static void setSocial(SocialNetworkClient* client);
    static void setAuth(AuthService* service);
    static void setDatabase(CloudDatabase* database);
    static void setCloudSetup(CloudSetup* setup);
    static void clear();
};

}  // namespace hs
