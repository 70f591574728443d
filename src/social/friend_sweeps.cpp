// The friends list: the social network's reply, then two sweeps over the friends' records,
// one read at a time: the authentication ids once, then the online statuses over and over.
#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/services/services.hpp"
#include "social/firebase_handler.hpp"

namespace hs {

void FirebaseHandler::GetFacebookFriends() {
    Ref<FirebaseHandler> self(this);
    Services::social().graphGet("/me/friends", [self](const SocialResult& result) {
        if (self) self->FriendsReply(result);
    });
}

// Turns the reply into entries appended to `friends`, with name, social id and picture address
// filled in. The firebaseID and online status stay empty until the sweeps read them.
void FirebaseHandler::FriendsReply(const SocialResult& result) {
    if (!result.error.empty()) {
        log::info("Failed to fetch Friends");
        return;
    }
    // With exceptions switched off, bad JSON gives a discarded value, which is not an object and
    // so is turned away by the next test.
    auto reply = nlohmann::json::parse(result.rawResult, nullptr, false);
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array()) return;
    // Paging is not followed; entries before a malformed one are kept.
    for (const auto& entry : reply["data"]) {
        if (!entry.is_object() || !entry.contains("name") || !entry.contains("id")) return;
        // Accepts an id sent as text or as a number: the number 42 becomes "42". Strings are taken
        // directly because dump() would keep their quotes.
        auto text = [](const nlohmann::json& v) {
            return v.is_string() ? v.get<std::string>() : v.dump();
        };
        UserData f;
        f.name = text(entry["name"]);
        f.facebookID = text(entry["id"]);
        f.photoUrl = graphEndpoint + f.facebookID + "/picture";
        friends.push_back(std::move(f));
    }
}

void FirebaseHandler::UpdateFriends() {
    // Despite its name, _noOfFriends is the index of the next friend to read. With two friends it
    // goes 0, 1, 2; at 2 it equals the size, returns to 0 and the status sweep begins.
    if (_noOfFriends == static_cast<int>(friends.size())) {
        _friendsUpdated = true;
        _noOfFriends = 0;
        UpdateOnlineStatus();
        return;
    }
    Ref<FirebaseHandler> self(this);
    Services::database().readOnce(userPath(friends[_noOfFriends].facebookID) + "/FirebaseID",
                                  [self](const DatabaseRead& read) {
                                      if (!self || !read.completed() || !read.snapshot.exists())
                                          return;
                                      log::info(read.snapshot.text());
                                      self->friends[self->_noOfFriends].firebaseID =
                                          read.snapshot.text();
                                      ++self->_noOfFriends;
                                      // The next read starts only from the answer to this one, so
                                      // a single shared index is enough.
                                      self->UpdateFriends();
                                  });
}

void FirebaseHandler::UpdateOnlineStatus() {
    // Both sweeps move the same index, so this one must not run until the id sweep has finished
    // with it.
    if (!_friendsUpdated) return;
    if (_noOfFriends == static_cast<int>(friends.size())) {
        // The next round is left to update(). Calling this method again from here would recurse
        // without end on an empty list.
        _statusUpdated = true;
        _noOfFriends = 0;
        return;
    }
    Ref<FirebaseHandler> self(this);
    Services::database().readOnce(userPath(friends[_noOfFriends].facebookID) + "/OnlineStatus",
                                  [self](const DatabaseRead& read) {
                                      if (!self || !read.completed() || !read.snapshot.exists())
                                          return;
                                      self->friends[self->_noOfFriends].onlineStatus =
                                          read.snapshot.text();
                                      ++self->_noOfFriends;
                                      self->UpdateOnlineStatus();
                                  });
}

}  // namespace hs
