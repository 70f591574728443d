#pragma once
// The realtime cloud database: JSON values at slash-separated paths ("users/42/OnlineStatus"),
// set, read once, and watched for changes. Requests may be issued from any thread and are
// applied in the order issued; completions and change reports run on the main thread.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace hs {

// A value at a path; `value` is empty where nothing is stored.
struct DataSnapshot {
    std::string path;
    std::optional<nlohmann::json> value;

    bool exists() const { return value.has_value(); }
    // The stored value's text form: a string as itself, anything else as JSON, "" for none.
    std::string text() const;
};

struct DatabaseRead {
    enum class Status { Completed, Failed, Cancelled };
    Status status = Status::Failed;
    std::string error;  // set when failed
    DataSnapshot snapshot;

    bool completed() const { return status == Status::Completed; }
};

// A subscription's report: either a database error or the new value.
struct ValueChange {
    std::string error;  // non-empty: the subscription reports a failure, not a value
    DataSnapshot snapshot;
};

class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    // The service's address ("http://host:port"); set before the first request.
    virtual void setDatabaseUrl(const std::string& url) = 0;
    // Stores `value` at `path`; the outcome is only logged.
    virtual void setValue(const std::string& path, const nlohmann::json& value) = 0;
    virtual void readOnce(const std::string& path,
                          std::function<void(const DatabaseRead&)> onDone) = 0;
    // Reports the current value first, then every change, each only when it differs from
    // the one this subscription reported last. Returns an id for unsubscribe.
    virtual int subscribe(const std::string& path,
                          std::function<void(const ValueChange&)> onChange) = 0;
    virtual void unsubscribe(int id) = 0;
    // How many connections to the service have been opened so far; one more means what the
    // service kept for this client while it was away may need writing again.
    virtual int connections() const { return 0; }
};

// A path is one or more keys joined by "/"; a key is 1 to 128 characters, none of them a
// control character or one of . $ # [ ] /. Returns why not, or "" when the path is good.
std::string invalidDatabasePath(const std::string& path);

// Remembers what a subscription reported last, so that only real changes are raised (a
// reconnect that sends the current value again reports nothing).
class ChangeFilter {
public:
    // True, and remembered, when `value` differs from the last one passed (or is the first).
    bool changed(const std::optional<nlohmann::json>& value);

private:
    bool reported_ = false;
    std::optional<nlohmann::json> last_;
};

// A database held in memory: the scripted client's store. Setting a path replaces everything
// below it; reading a path that has children gives them as one object.
class JsonTree {
public:
    void set(const std::string& path, const nlohmann::json& value);
    std::optional<nlohmann::json> get(const std::string& path) const;

private:
    nlohmann::json root_ = nlohmann::json::object();
};

}  // namespace hs
