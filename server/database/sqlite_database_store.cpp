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

// Gathers the leaves below a path into the object a read answers.
class Gathered {
public:
    Gathered(std::size_t base, std::size_t limit) : base_(base), limit_(limit) {}
    // False once there are more leaves than the limit.
    bool add(std::string_view path, std::string_view value) {
        if (++count_ > limit_) return false;
        placeLeaf(tree_, path.substr(base_ + 1), std::string(value));
        return true;
    }
    DbRead result() {
        if (count_ > limit_) return DbRead{DbRead::Status::TooLarge, std::nullopt};
        DbRead out{DbRead::Status::Ok, std::nullopt};
        if (count_) out.value = std::move(tree_);
        return out;
    }

private:
    std::size_t base_, limit_, count_ = 0;
    nlohmann::json tree_;
};

// Additions to and subtractions from cacheBytes_ must both use this formula, or the total drifts
// from what the map holds.
std::size_t entryBytes(const std::string& path, const std::string& value) {
    return path.size() + value.size() + 64;  // with the map node's own cost, roughly
}

}  // namespace

SqliteDatabaseStore::SqliteDatabaseStore(Storage& storage, std::size_t maxReadEntries,
                                         std::size_t maxCachedBytes, std::size_t maxQueued)
    : storage_(storage),
      maxReadEntries_(maxReadEntries),
      maxQueued_(maxQueued),
      maxCachedBytes_(maxCachedBytes) {
    // The table has to exist before loadCache() selects from it.
    storage_.call([this](Database& db) {
        db.prepare(
              "CREATE TABLE IF NOT EXISTS db_values (path TEXT PRIMARY KEY, value TEXT NOT NULL) "
              "WITHOUT ROWID")
            .run();
        loadCache(db);
    });
}

SqliteDatabaseStore::~SqliteDatabaseStore() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

void SqliteDatabaseStore::finishedLocked() {
    if (--running_ == 0) idle_.notify_all();
}

void SqliteDatabaseStore::loadCache(Database& db) {
    auto& rows = db.prepare("SELECT path, value FROM db_values");
    rows.bind();
    while (rows.step()) {
        std::string path = rows.text(0), value = rows.text(1);
        cacheBytes_ += entryBytes(path, value);
        // Past the limit the partial copy is discarded and cached_ stays false, which sends get()
        // to the file.
        if (cacheBytes_ > maxCachedBytes_) {
            cache_.clear();
            serviceLog("database")
                ->warn(
                    "the values take more than {} bytes: reads go to the file (raise the limit to "
                    "answer them from memory)",
                    maxCachedBytes_);
            return;
        }
        cache_.emplace(std::move(path), std::move(value));
    }
    // Raised only after the last row: a leaf missing from the map is answered as no value, so the
    // copy must be complete before it is used.
    cached_ = true;
}

void SqliteDatabaseStore::cacheWrites(const std::deque<Job>& batch) {
    if (!cached_) return;
    std::unique_lock lock(cacheMutex_);
    for (const Job& job : batch) {
        if (!job.value || job.overQuota) continue;
        auto erase = [&](auto from, auto to) {
            for (auto it = from; it != to; ++it) cacheBytes_ -= entryBytes(it->first, it->second);
            cache_.erase(from, to);
        };
        erase(cache_.lower_bound(job.path + "/"), cache_.lower_bound(job.path + "0"));
        for (std::string_view parent : dbParents(job.path))
            if (auto it = cache_.find(parent); it != cache_.end()) erase(it, std::next(it));
        auto [it, fresh] = cache_.try_emplace(job.path, *job.value);
        if (!fresh) {
            cacheBytes_ -= entryBytes(it->first, it->second);
            it->second = *job.value;
        }
        cacheBytes_ += entryBytes(it->first, it->second);
    }
    if (cacheBytes_ <= maxCachedBytes_) return;
    cached_ = false;
    cache_.clear();
    serviceLog("database")
        ->warn("the values now take more than {} bytes: reads go to the file from now on",
               maxCachedBytes_);
}

// Tries the exact leaf first, then the range below. The shared lock lets readers run side by side
// while cacheWrites() is kept out.
DbRead SqliteDatabaseStore::readCached(const std::string& path) const {
    std::shared_lock lock(cacheMutex_);
    if (auto leaf = cache_.find(path); leaf != cache_.end())
        return DbRead{DbRead::Status::Ok, leaf->second};
    Gathered below(path.size(), maxReadEntries_);
    auto end = cache_.lower_bound(path + "0");
    for (auto it = cache_.lower_bound(path + "/"); it != end; ++it)
        if (!below.add(it->first, it->second)) break;
    return below.result();
}

void SqliteDatabaseStore::set(std::string path, std::string value, std::optional<DbQuota> quota,
                              std::function<void(Written)> done) {
    Job job;
    job.path = std::move(path);
    job.value = std::move(value);
    job.quota = std::move(quota);
    job.written = std::move(done);
    enqueue(std::move(job));
}

// A job without a value is a read. Going through the queue gives it its place between the writes.
void SqliteDatabaseStore::snapshot(std::string path, std::function<void(DbRead)> done) {
    Job job;
    job.path = std::move(path);
    job.read = std::move(done);
    enqueue(std::move(job));
}

void SqliteDatabaseStore::get(std::string path, std::function<void(DbRead)> done) {
    if (cached_) {
        DbRead result = readCached(path);
        // Dropped meanwhile: the copy may be partial, so ask the file.
        if (cached_) return done(std::move(result));
    }
    auto shared = std::make_shared<std::function<void(DbRead)>>(std::move(done));
    auto finished = [this] {
        std::lock_guard lock(mutex_);
        finishedLocked();
    };
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    bool queued = storage_.post([this, path = std::move(path), shared, finished](Database& db) {
        DbRead result;
        try {
            result = read(db, path);
        } catch (const std::exception& e) {
            serviceLog("database")->error("read failed: {}", e.what());
        }
        // Done with this store before the caller hears back, and perhaps lets it go.
        finished();
        (*shared)(std::move(result));
    });
    if (!queued) {
        finished();
        (*shared)(DbRead{DbRead::Status::Busy, std::nullopt});
    }
}

void SqliteDatabaseStore::enqueue(Job job) {
    bool queued = false, start = false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() < maxQueued_) {
            queue_.push_back(std::move(job));
            queued = true;
            start = !std::exchange(draining_, true);
            if (start) ++running_;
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
        finishedLocked();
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
                finishedLocked();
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
                        writeWithin(db, job);
                    else
                        job.result = read(db, job.path);
                }
            });
        } catch (const std::exception& e) {
            serviceLog("database")->error("write failed: {}", e.what());
            fail(batch, false);
            continue;
        }
        cacheWrites(batch);
        // Committed: report in order, each change before its writer hears of it.
        for (Job& job : batch) {
            if (job.value && job.overQuota) {
                if (job.written) job.written(Written::OverQuota);
            } else if (job.value) {
                if (listener_) listener_(job.path, *job.value);
                if (job.written) job.written(Written::Ok);
            } else if (job.read) {
                job.read(std::move(job.result));
            }
        }
    }
}

// Clears the way before storing: a write to "a/b" deletes "a/b/c" and everything else below, and a
// leaf at "a". It needs the caller's transaction, so that the deletes and the insert take effect
// together.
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

void SqliteDatabaseStore::writeWithin(Database& db, Job& job) {
    if (!job.quota) return write(db, job.path, *job.value);
    static const std::string size =
        std::string(
            "SELECT COALESCE(SUM(length(CAST(path AS BLOB)) + length(CAST(value AS "
            "BLOB))), 0) FROM db_values WHERE ") +
        kBelow;
    auto bytes = [&] {
        auto& query = db.prepare(size).bind(job.quota->root);
        query.step();
        auto n = static_cast<std::size_t>(query.integer(0));
        query.run();  // done with the row: the statement is reset for its next use
        return n;
    };
    std::size_t before = bytes();
    db.prepare("SAVEPOINT quota").run();
    write(db, job.path, *job.value);
    std::size_t after = bytes();
    job.overQuota = after > job.quota->maxBytes && after > before;
    if (job.overQuota) db.prepare("ROLLBACK TO quota").run();
    db.prepare("RELEASE quota").run();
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
    // Asks for one row more than the limit to tell a full result from one too large: with 10000
    // allowed, row 10001 makes it TooLarge.
    auto& rows = db.prepare(below).bind(path, static_cast<std::int64_t>(maxReadEntries_) + 1);
    Gathered gathered(path.size(), maxReadEntries_);
    while (rows.step())
        if (!gathered.add(rows.text(0), rows.text(1))) break;
    return gathered.result();
}

}  // namespace hs::server
