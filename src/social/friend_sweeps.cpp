// The friends list: the social network's reply, then two sweeps over the friends' records,
// one read at a time: the authentication ids once, then the online statuses over and over.
// One friend never stops a sweep: a friend who has never played has no record and reads as
// "Offline", and a read that fails keeps what was known of that friend.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/services/services.hpp"
#include "social/firebase_handler.hpp"

namespace hs {

void FirebaseHandler::GetFacebookFriends() {
    followPage("/me/friends");
}

void FirebaseHandler::followPage(const std::string& path) {
    Ref<FirebaseHandler> self(this);
    const int signOuts = signOuts_;
    // A page that comes after a logout is of the player who left.
    Services::social().graphGet(path, [self, signOuts](const SocialResult& result) {
        if (self && signOuts == self->signOuts_) self->FriendsReply(result);
    });
}

void FirebaseHandler::FriendsReply(const SocialResult& result) {
    if (!result.error.empty()) {
        log::info("Failed to fetch Friends");
        return;
    }
    auto reply = nlohmann::json::parse(result.rawResult, nullptr, false);
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array()) return;
    // A long list comes in pages: the next one is asked for (a path of the same list only).
    if (auto paging = reply.find("paging"); paging != reply.end() && paging->is_object())
        if (auto next = paging->find("next");
            next != paging->end() && next->is_string() &&
            next->get<std::string>().rfind("/me/friends?", 0) == 0)
            followPage(next->get<std::string>());
    // Entries before a malformed one are kept. A friend already listed (a second sign-in in
    // the run) is not listed twice.
    for (const auto& entry : reply["data"]) {
        if (!entry.is_object() || !entry.contains("name") || !entry.contains("id")) return;
        auto text = [](const nlohmann::json& v) {
            return v.is_string() ? v.get<std::string>() : v.dump();
        };
        UserData f;
        f.name = text(entry["name"]);
        f.facebookID = text(entry["id"]);
        f.photoUrl = graphEndpoint + f.facebookID + "/picture";
        if (std::none_of(friends.begin(), friends.end(),
                         [&](const UserData& known) { return known.facebookID == f.facebookID; }))
            friends.push_back(std::move(f));
    }
}

// One step of a sweep: reads `key` of the current friend's record into `field`, moves to the
// next friend and runs `next`. No value stores `whenAbsent` (nullptr: the field is kept); a
// failed read keeps the field.
void FirebaseHandler::sweepStep(const char* key, std::string UserData::*field,
                                void (FirebaseHandler::*next)(), const char* whenAbsent) {
    Ref<FirebaseHandler> self(this);
    const int run = sweepRun_;
    Services::database().readOnce(userPath(friends[_noOfFriends].facebookID) + "/" + key,
                                  [self, run, field, next, whenAbsent](const DatabaseRead& read) {
                                      if (!self || run != self->sweepRun_) return;
                                      FirebaseHandler& h = *self;
                                      if (h._noOfFriends >= static_cast<int>(h.friends.size()))
                                          return;
                                      UserData& f = h.friends[h._noOfFriends];
                                      if (!read.completed())
                                          log::info("Could not read " + f.name + "'s " +
                                                    read.snapshot.path + ": " + read.error);
                                      else if (read.snapshot.exists())
                                          f.*field = read.snapshot.text();
                                      else if (whenAbsent)
                                          f.*field = whenAbsent;
                                      if (field == &UserData::firebaseID) log::info(f.firebaseID);
                                      ++h._noOfFriends;
                                      (h.*next)();
                                  });
}

void FirebaseHandler::UpdateFriends() {
    if (_noOfFriends == static_cast<int>(friends.size())) {
        _friendsUpdated = true;
        _noOfFriends = 0;
        UpdateOnlineStatus();
        return;
    }
    sweepStep("FirebaseID", &UserData::firebaseID, &FirebaseHandler::UpdateFriends, nullptr);
}

void FirebaseHandler::UpdateOnlineStatus() {
    if (!_friendsUpdated) return;
    if (_noOfFriends == static_cast<int>(friends.size())) {
        _statusUpdated = true;
        _noOfFriends = 0;
        return;
    }
    sweepStep("OnlineStatus", &UserData::onlineStatus, &FirebaseHandler::UpdateOnlineStatus,
              "Offline");
}

}  // namespace hs
