#include "server/storage/storage.hpp"

#include <algorithm>

#include "server/core/log.hpp"

namespace hs::server {

Storage::Storage(const std::string& path, int workers, std::size_t maxQueued)
    : path_(path), jobs_(maxQueued) {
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
    return jobs_.push({std::move(job), nullptr});
}

bool Storage::postWrite(std::function<void(Database&)> write, std::function<void(bool ok)> done) {
    return jobs_.push({std::move(write), std::move(done)});
}

void Storage::stop() {
    jobs_.close();
    for (auto& t : workers_) t.join();
    workers_.clear();
    connections_.clear();
}

void Storage::work(Database& db) {
    std::vector<Job> batch;
    // A batched write takes the batched writes queued right behind it along.
    auto bothWrites = [](const Job& last, const Job& next) { return last.done && next.done; };
    while (jobs_.take(batch, kMaxBatch, bothWrites)) {
        if (batch.front().done) {
            runBatch(db, batch);
        } else {
            try {
                batch.front().run(db);
            } catch (const std::exception& e) {
                serviceLog("storage")->error("job failed: {}", e.what());
            }
        }
        db.resetAll();
        batch.clear();
    }
}

void Storage::runBatch(Database& db, std::vector<Job>& batch) {
    std::vector<char> ok(batch.size(), 0);
    try {
        db.transaction([&] {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                db.prepare("SAVEPOINT one_write").run();
                try {
                    batch[i].run(db);
                    ok[i] = 1;
                } catch (const std::exception& e) {
                    // SQLite ends the whole transaction itself when the disk is full.
                    if (!db.inTransaction()) throw;
                    serviceLog("storage")->error("write failed: {}", e.what());
                    db.resetAll();
                    db.prepare("ROLLBACK TO one_write").run();
                }
                db.resetAll();
                db.prepare("RELEASE one_write").run();
            }
        });
    } catch (const std::exception& e) {
        serviceLog("storage")->error("commit of {} writes failed: {}", batch.size(), e.what());
        std::fill(ok.begin(), ok.end(), 0);
    }
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(ok[i] != 0);
}

}  // namespace hs::server
