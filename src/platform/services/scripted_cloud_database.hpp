#pragma once
// The cloud database for tests: an in-memory tree that answers like the real client (in the
// order issued, completions on the main thread) and records every request. Tests choose how
// reads end, hold them back, and write values as another player would.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/services/cloud_database.hpp"

namespace hs {

class ScriptedCloudDatabase final : public CloudDatabase {
public:
    enum class ReadOutcome { Answer, Fail, Cancel, Hold };

    ReadOutcome readOutcome = ReadOutcome::Answer;
    std::map<std::string, ReadOutcome> readOutcomeFor;  // by path, over readOutcome

    void setDatabaseUrl(const std::string& url) override { url_ = url; }
    void setValue(const std::string& path, const nlohmann::json& value) override;
    void readOnce(const std::string& path,
                  std::function<void(const DatabaseRead&)> onDone) override;
    int subscribe(const std::string& path,
                  std::function<void(const ValueChange&)> onChange) override;
    void unsubscribe(int id) override;
    int connections() const override { return connections_; }

    // The connection was lost and opened again.
    void reconnect() { ++connections_; }

    // Answers the held reads now, with what is stored then.
    void releaseHeldReads();
    // Reports an error to every subscription on `path`.
    void failSubscriptions(const std::string& path, const std::string& message);

    // "set PATH VALUE", "read PATH", "subscribe PATH", in the order issued.
    std::vector<std::string> requests() const;
    void clearRequests();
    std::string text(const std::string& path) const;  // "" when nothing is stored
    const std::string& url() const { return url_; }
    int heldReads() const;

private:
    struct Subscription {
        std::string path;
        std::function<void(const ValueChange&)> onChange;
        ChangeFilter filter;
    };
    struct HeldRead {
        std::string path;
        std::function<void(const DatabaseRead&)> onDone;
    };
    void answer(const std::string& path, ReadOutcome outcome,
                std::function<void(const DatabaseRead&)> onDone);
    void report(int id);

    mutable std::mutex mutex_;  // requests may come from any thread
    std::string url_;
    JsonTree tree_;
    std::vector<std::string> requests_;
    std::map<int, Subscription> subscriptions_;
    std::vector<HeldRead> held_;
    int nextId_ = 1;
    int connections_ = 1;
    MainThreadGuard guard_;
};

}  // namespace hs
