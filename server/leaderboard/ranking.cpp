#include "server/leaderboard/ranking.hpp"

#include <mutex>

namespace hs::server {

void Ranking::put(const std::string& key, Held held) {
    if (auto gone = gone_.find(key); gone != gone_.end() && held.seq <= gone->second) {
        if (held.seq == gone->second) gone_.erase(gone);
        return;
    }
    auto [it, added] = byKey_.try_emplace(key, held);
    if (!added) {
        order_.erase({-it->second.score, it->second.seq, key});
        it->second = std::move(held);
    }
    order_.insert({-it->second.score, it->second.seq, key});
}

void Ranking::offer(const std::string& name, std::int64_t score, std::int64_t seq,
                    const Settled& settled) {
    std::unique_lock lock(mutex_);
    settleLocked(settled);
    const std::string key = "n" + name;
    // Two workers may finish their commits in either order: keep the better one.
    if (auto it = byKey_.find(key); it != byKey_.end()) {
        const Held& held = it->second;
        if (score < held.score || (score == held.score && seq >= held.seq)) return;
    }
    put(key, {score, seq, name});
}

void Ranking::replace(const std::string& player, const std::string& name, std::int64_t score,
                      std::int64_t seq, const Settled& settled) {
    std::unique_lock lock(mutex_);
    settleLocked(settled);
    const std::string key = "p" + player;
    // Commits may be reported out of order: the later write is the player's balance.
    if (auto it = byKey_.find(key); it != byKey_.end() && it->second.seq > seq) return;
    put(key, {score, seq, name});
}

void Ranking::removeShown(const std::string& name, std::int64_t seq) {
    std::unique_lock lock(mutex_);
    std::erase_if(byKey_, [&](const auto& entry) {
        const auto& [key, held] = entry;
        if (held.name != name || held.seq > seq) return false;
        order_.erase({-held.score, held.seq, key});
        return true;
    });
}

void Ranking::settle(const Settled& settled) {
    std::unique_lock lock(mutex_);
    settleLocked(settled);
}

void Ranking::settleLocked(const Settled& settled) {
    if (settled.arriving) --arriving_;
    if (settled.removedKey.empty()) return;
    const std::string& key = settled.removedKey;
    auto it = byKey_.find(key);
    if (it != byKey_.end() && it->second.seq > settled.removedSeq) return;  // written since
    bool arrived = it != byKey_.end() && it->second.seq == settled.removedSeq;
    if (it != byKey_.end()) {
        order_.erase({-it->second.score, it->second.seq, key});
        byKey_.erase(it);
    }
    // Not reported yet: it is dropped when it is.
    if (!arrived) gone_[key] = settled.removedSeq;
}

void Ranking::arriving() {
    std::unique_lock lock(mutex_);
    ++arriving_;
}

std::size_t Ranking::sizeWithArriving() const {
    std::shared_lock lock(mutex_);
    return byKey_.size() + arriving_;
}

bool Ranking::holdsAtLeast(const std::string& name, std::int64_t score) const {
    std::shared_lock lock(mutex_);
    auto it = byKey_.find("n" + name);
    return it != byKey_.end() && it->second.score >= score;
}

bool Ranking::startPut(const std::string& player, const std::string& name, std::int64_t score) {
    std::unique_lock lock(mutex_);
    const std::string key = "p" + player;
    auto [onTheirWay, added] = putsOnTheirWay_.try_emplace(key, 0);
    if (onTheirWay->second == 0) {
        auto it = byKey_.find(key);
        if (it != byKey_.end() && it->second.score == score && it->second.name == name) {
            putsOnTheirWay_.erase(onTheirWay);
            return false;
        }
    }
    ++onTheirWay->second;
    return true;
}

void Ranking::finishPut(const std::string& player) {
    std::unique_lock lock(mutex_);
    auto it = putsOnTheirWay_.find("p" + player);
    if (it != putsOnTheirWay_.end() && --it->second <= 0) putsOnTheirWay_.erase(it);
}

std::vector<LeaderboardEntry> Ranking::top(int count) const {
    std::shared_lock lock(mutex_);
    std::vector<LeaderboardEntry> out;
    out.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), order_.size()));
    for (const auto& [negScore, seq, key] : order_) {
        if (static_cast<int>(out.size()) >= count) break;
        const Held& held = byKey_.at(key);
        out.push_back({held.name, -negScore, key[0] == 'p' ? key.substr(1) : std::string()});
    }
    return out;
}

std::size_t Ranking::size() const {
    std::shared_lock lock(mutex_);
    return byKey_.size();
}

}  // namespace hs::server
