#pragma once
// The players of an online match as every client keeps them: the seeker, the hiders who were
// in the room when the match began, which of them have been caught and which have gone. Every
// client applies the same room rule to it, so they all reach the same outcome: the seeker wins
// once every hider is caught or gone; the room's seek clock running out, or the seeker going,
// is a win for every hider not caught.
#include <set>
#include <vector>

namespace hs {

class MatchRoster {
public:
    // The match begins with these players in the room; `seeker` is one of them.
    void begin(int seeker, const std::vector<int>& players);
    int seeker() const { return seeker_; }
    bool isHider(int actor) const { return hiders_.contains(actor); }
    bool caught(int actor) const { return caught_.contains(actor); }
    // True when `actor` is a hider not caught before: each hider is caught once.
    bool markCaught(int actor);
    // Records who is no longer in the room; returns the hiders that went before being caught.
    std::vector<int> update(const std::vector<int>& inRoom);
    bool seekerGone() const { return seekerGone_; }
    // Every hider who was in the match is caught or gone.
    bool allHidersDone() const;
    std::size_t caughtCount() const { return caught_.size(); }
    int lastCaught() const { return lastCaught_; }

private:
    int seeker_ = 0;
    std::set<int> hiders_, caught_, gone_;
    bool seekerGone_ = false;
    int lastCaught_ = 0;
};

}  // namespace hs
