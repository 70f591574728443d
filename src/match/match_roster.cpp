#include "match/match_roster.hpp"

#include <algorithm>

namespace hs {

void MatchRoster::begin(int seeker, const std::vector<int>& players) {
    seeker_ = seeker;
    hiders_.clear();
    caught_.clear();
    gone_.clear();
    seekerGone_ = false;
    lastCaught_ = 0;
    for (int actor : players)
        if (actor != seeker) hiders_.insert(actor);
}

bool MatchRoster::markCaught(int actor) {
    if (!hiders_.contains(actor) || gone_.contains(actor) || !caught_.insert(actor).second)
        return false;
    lastCaught_ = actor;
    return true;
}

std::vector<int> MatchRoster::update(const std::vector<int>& inRoom) {
    auto present = [&](int actor) {
        return std::find(inRoom.begin(), inRoom.end(), actor) != inRoom.end();
    };
    if (seeker_ && !present(seeker_)) seekerGone_ = true;
    std::vector<int> escaped;
    for (int hider : hiders_)
        if (!present(hider) && gone_.insert(hider).second && !caught_.contains(hider))
            escaped.push_back(hider);
    return escaped;
}

bool MatchRoster::allHidersDone() const {
    return std::all_of(hiders_.begin(), hiders_.end(),
                       [&](int h) { return caught_.contains(h) || gone_.contains(h); });
}

}  // namespace hs
