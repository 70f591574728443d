/*
 * Holds each name twice, in a hash map that tells what the name has now and in an ordered set that
 * gives the ranking. `offer` changes both under an exclusive lock, so readers, which share the
 * lock, see them agree.
 */
#include "server/leaderboard/ranking.hpp"

#include <mutex>

namespace hs::server {

void Ranking::offer(const std::string& name, std::int64_t score, std::int64_t seq) {
    std::unique_lock lock(mutex_);
    auto [it, added] = byName_.try_emplace(name, Held{score, seq});
    if (!added) {
        // Two workers may finish their commits in either order: keep the better one.
        Held& held = it->second;
        if (score < held.score || (score == held.score && seq >= held.seq)) return;
        // Erased while `held` still has the old values, since they form the key; otherwise the
        // name would stay listed twice.
        order_.erase({-held.score, held.seq, name});
        held = {score, seq};
    }
    order_.insert({-score, seq, name});
}

std::vector<LeaderboardEntry> Ranking::top(int count) const {
    std::shared_lock lock(mutex_);
    std::vector<LeaderboardEntry> out;
    out.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), order_.size()));
    for (const auto& [negScore, seq, name] : order_) {
        if (static_cast<int>(out.size()) >= count) break;
        out.push_back({name, -negScore});
    }
    return out;
}

std::size_t Ranking::size() const {
    std::shared_lock lock(mutex_);
    return byName_.size();
}

}  // namespace hs::server
