#include "server/storage/storage.hpp"

#include "server/core/log.hpp"

namespace hs::server {

Storage::Storage(const std::string& path, int workers, std::size_t maxQueued)
    : path_(path), maxQueued_(maxQueued) {
    for (int i = 0; i < std::max(1, workers); ++i)
        connections_.push_back(std::make_unique<Database>(path));
    for (auto& db : connections_) workers_.emplace_back([this, raw = db.get()] { work(*raw); });
}

Storage::~Storage() {
    stop();
}

std::string Storage::fileIn(const std::string& dataDir) {
    return (dataDir.empty() ? std::string(".") : dataDir) + "/server.sqlite3";
}

bool Storage::post(std::function<void(Database&)> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= maxQueued_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void Storage::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    connections_.clear();
}

void Storage::work(Database& db) {
    while (true) {
        std::function<void(Database&)> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job(db);
        } catch (const std::exception& e) {
            serviceLog("storage")->error("job failed: {}", e.what());
        }
        db.resetAll();
    }
}

}  // namespace hs::server
