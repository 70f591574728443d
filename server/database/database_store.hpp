#pragma once
// Where the realtime database keeps its values: string leaves at paths, read back as a leaf or
// as the object of everything below a path. Backends (the embedded SQLite file, Redis for
// several server processes) implement this; the service above knows no SQL.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace hs::server {

// What a read found: `value` is a string, an object of what lies below the path, or empty.
struct DbRead {
    // Busy: the store's queue is full and nothing was read; the caller may try again.
    enum class Status { Ok, TooLarge, Busy, Failed };
    Status status = Status::Failed;
    std::optional<nlohmann::json> value;
};

// A cap on the bytes (paths and values of its leaves) below `root`, a player's record: a
// write that would leave more there than `maxBytes`, and more than before, is refused.
struct DbQuota {
    std::string root;
    std::size_t maxBytes = 0;
};

class DatabaseStore {
public:
    virtual ~DatabaseStore() = default;

    // A committed change: `value` now lies at `path`, and nothing below it any more (nor a
    // leaf above it).
    using ChangeListener = std::function<void(const std::string& path, const std::string& value)>;
    // Called for every committed change in commit order, one at a time, before the writer
    // is told; set once, before the first request.
    virtual void onChange(ChangeListener listener) = 0;
    // Called when changes were committed that `onChange` will never be called for (a store
    // shared with other processes whose change stream was cut): any value may now differ from
    // what was reported. A store that sees every change never calls it.
    virtual void onMissedChanges(std::function<void()>) {}

    // OverQuota: nothing was written, the quota's root would have grown past its bytes.
    enum class Written { Ok, Busy, Failed, OverQuota };
    // Stores `value` at `path`, within `quota` when given; `done(Ok)` once it is durable (it
    // survives a killed server).
    virtual void set(std::string path, std::string value, std::optional<DbQuota> quota,
                     std::function<void(Written)> done) = 0;
    // The value at `path` as of some moment after the call; reads may finish in any order.
    virtual void get(std::string path, std::function<void(DbRead)> done) = 0;
    // The value at `path` in step with the change stream: `done` runs between the changes
    // reported before it and those reported after it, on the same sequence.
    virtual void snapshot(std::string path, std::function<void(DbRead)> done) = 0;
};

}  // namespace hs::server
