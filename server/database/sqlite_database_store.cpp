#include "server/database/sqlite_database_store.hpp"

#include <utility>

#include "server/core/log.hpp"
#include "server/database/db_path.hpp"

namespace hs::server {

namespace {

// Jobs committed together at most: enough to carry a burst of writes in one commit, few
// enough that the first writer of a batch is not kept waiting.
constexpr std::size_t kBatch = 256;

// Everything strictly below `path` is the key range ["path/", "path0"): "/" and "0" are
// neighbours in byte order, and every key below starts with "path/".
constexpr const char* kBelow = "path >= ?1 || '/' AND path < ?1 || '0'";

}  // namespace

SqliteDatabaseStore::SqliteDatabaseStore(Storage& storage, std::size_t maxReadEntries,
                                         std::size_t maxQueued)
    : storage_(storage), maxReadEntries_(maxReadEntries), maxQueued_(maxQueued) {
    storage_.call([](Database& db) {
        db.prepare(
              "CREATE TABLE IF NOT EXISTS db_values (path TEXT PRIMARY KEY, value TEXT NOT NULL) "
              "WITHOUT ROWID")
            .run();
    });
}

void SqliteDatabaseStore::set(std::string path, std::string value,
                              std::function<void(Written)> done) {
    Job job;
    job.path = std::move(path);
    job.value = std::move(value);
    job.written = std::move(done);
    enqueue(std::move(job));
}

void SqliteDatabaseStore::snapshot(std::string path, std::function<void(DbRead)> done) {
    Job job;
    job.path = std::move(path);
    job.read = std::move(done);
    enqueue(std::move(job));
}

void SqliteDatabaseStore::get(std::string path, std::function<void(DbRead)> done) {
    auto shared = std::make_shared<std::function<void(DbRead)>>(std::move(done));
    bool queued = storage_.post([this, path = std::move(path), shared](Database& db) {
        DbRead result;
        try {
            result = read(db, path);
        } catch (const std::exception& e) {
            serviceLog("database")->error("read failed: {}", e.what());
        }
        (*shared)(std::move(result));
    });
    if (!queued) (*shared)(DbRead{DbRead::Status::Busy, std::nullopt});
}

void SqliteDatabaseStore::enqueue(Job job) {
    bool queued = false, start = false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() < maxQueued_) {
            queue_.push_back(std::move(job));
            queued = true;
            start = !std::exchange(draining_, true);
        }
    }
    if (!queued) {
        std::deque<Job> one;
        one.push_back(std::move(job));
        return fail(one, true);
    }
    if (!start || storage_.post([this](Database& db) { drain(db); })) return;
    std::deque<Job> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(queue_);
        draining_ = false;
    }
    fail(all, true);
}

void SqliteDatabaseStore::fail(std::deque<Job>& jobs, bool busy) {
    for (Job& job : jobs) {
        if (job.written) job.written(busy ? Written::Busy : Written::Failed);
        if (job.read) job.read(DbRead{busy ? DbRead::Status::Busy : DbRead::Status::Failed, {}});
    }
}

void SqliteDatabaseStore::drain(Database& db) {
    while (true) {
        std::deque<Job> batch;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                draining_ = false;
                return;
            }
            while (!queue_.empty() && batch.size() < kBatch) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        try {
            db.transaction([&] {
                for (Job& job : batch) {
                    if (job.value)
                        write(db, job.path, *job.value);
                    else
                        job.result = read(db, job.path);
                }
            });
        } catch (const std::exception& e) {
            serviceLog("database")->error("write failed: {}", e.what());
            fail(batch, false);
            continue;
        }
        // Committed: report in order, each change before its writer hears of it.
        for (Job& job : batch) {
            if (job.value) {
                if (listener_) listener_(job.path, *job.value);
                if (job.written) job.written(Written::Ok);
            } else if (job.read) {
                job.read(std::move(job.result));
            }
        }
    }
}

void SqliteDatabaseStore::write(Database& db, const std::string& path, const std::string& value) {
    static const std::string below = std::string("DELETE FROM db_values WHERE ") + kBelow;
    db.prepare(below).bind(path).run();
    for (std::string_view parent : dbParents(path))
        db.prepare("DELETE FROM db_values WHERE path = ?1").bind(parent).run();
    db.prepare(
          "INSERT INTO db_values (path, value) VALUES (?1, ?2) "
          "ON CONFLICT (path) DO UPDATE SET value = excluded.value")
        .bind(path, value)
        .run();
}

DbRead SqliteDatabaseStore::read(Database& db, const std::string& path) const {
    DbRead out;
    auto& leaf = db.prepare("SELECT value FROM db_values WHERE path = ?1").bind(path);
    if (leaf.step()) {
        out.status = DbRead::Status::Ok;
        out.value = leaf.text(0);
        return out;
    }
    static const std::string below =
        std::string("SELECT path, value FROM db_values WHERE ") + kBelow + " LIMIT ?2";
    auto& rows = db.prepare(below).bind(path, static_cast<std::int64_t>(maxReadEntries_) + 1);
    nlohmann::json tree;
    std::size_t count = 0;
    while (rows.step()) {
        if (++count > maxReadEntries_) return DbRead{DbRead::Status::TooLarge, std::nullopt};
        std::string key = rows.text(0);
        nlohmann::json* node = &tree;
        for (std::string_view part : dbKeys(std::string_view(key).substr(path.size() + 1))) {
            if (!node->is_object()) *node = nlohmann::json::object();
            node = &(*node)[std::string(part)];
        }
        *node = rows.text(1);
    }
    out.status = DbRead::Status::Ok;
    if (count) out.value = std::move(tree);
    return out;
}

}  // namespace hs::server
