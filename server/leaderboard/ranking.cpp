#include "server/leaderboard/ranking.hpp"

#include <mutex>

namespace hs::server {

void Ranking::put(const std::string& key, Held held) {
    auto [it, added] = byKey_.try_emplace(key, held);
    if (!added) {
        order_.erase({-it->second.score, it->second.seq, key});
        it->second = std::move(held);
    }
    order_.insert({-it->second.score, it->second.seq, key});
}

void Ranking::offer(const std::string& name, std::int64_t score, std::int64_t seq,
                    const Settled& with) {
    std::unique_lock lock(mutex_);
    settleLocked(with);
    const std::string key = "n" + name;
    if (removedBefore(key, seq)) return;
    // Two workers may finish their commits in either order: keep the better one.
    if (auto it = byKey_.find(key); it != byKey_.end()) {
        const Held& held = it->second;
        if (score < held.score || (score == held.score && seq >= held.seq)) return;
    }
    put(key, {score, seq, name});
}

void Ranking::replace(const std::string& player, const std::string& name, std::int64_t score,
                      std::int64_t seq, const Settled& with) {
    std::unique_lock lock(mutex_);
    settleLocked(with);
    const std::string key = "p" + player;
    if (removedBefore(key, seq)) return;
    // Commits may be reported out of order: the later write is the player's balance.
    if (auto it = byKey_.find(key); it != byKey_.end() && it->second.seq > seq) return;
    put(key, {score, seq, name});
}

void Ranking::offer(const std::string& name, std::int64_t score, std::int64_t seq) {
    offer(name, score, seq, Settled{});
}

void Ranking::replace(const std::string& player, const std::string& name, std::int64_t score,
                      std::int64_t seq) {
    replace(player, name, score, seq, Settled{});
}

void Ranking::settle(const Settled& with) {
    std::unique_lock lock(mutex_);
    settleLocked(with);
}

bool Ranking::tryArrive(std::size_t most) {
    std::unique_lock lock(mutex_);
    if (byKey_.size() + arriving_ >= most) return false;
    ++arriving_;
    return true;
}

void Ranking::settleLocked(const Settled& with) {
    if (with.arrived && arriving_ > 0) --arriving_;
    if (with.removed.empty()) return;
    const std::string& key = with.removed;
    auto it = byKey_.find(key);
    if (it != byKey_.end() && it->second.seq > with.removedSeq) return;  // written again since
    if (it == byKey_.end() || it->second.seq < with.removedSeq)
        removedUnreported_[key] = with.removedSeq;
    if (it == byKey_.end()) return;
    order_.erase({-it->second.score, it->second.seq, key});
    byKey_.erase(it);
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

bool Ranking::removedBefore(const std::string& key, std::int64_t seq) {
    auto it = removedUnreported_.find(key);
    if (it == removedUnreported_.end() || seq > it->second) return false;
    if (seq == it->second) removedUnreported_.erase(it);  // that write's report came
    return true;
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
