#pragma once
// One user of the social layer: the signed-in player or one of the friends.
#include <string>

namespace hs {

struct UserData {
    std::string facebookID;
    std::string firebaseID;
    std::string name;
    std::string photoUrl;
    std::string onlineStatus;
    // The downloaded picture, as the name of a runtime sprite; empty until it has loaded.
    std::string profilePicture;

    UserData() = default;
    UserData(std::string facebookId, std::string firebaseId, std::string name_,
             std::string photoUrl_, std::string onlineStatus_)
        : facebookID(std::move(facebookId)),
          firebaseID(std::move(firebaseId)),
          name(std::move(name_)),
          photoUrl(std::move(photoUrl_)),
          onlineStatus(std::move(onlineStatus_)) {}
};

}  // namespace hs
