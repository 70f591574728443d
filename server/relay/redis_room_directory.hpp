#pragma once
// The room directory of a relay cluster in Redis. Each process renews its liveness in a sorted
// set every sync; a process that stops renewing (killed) is dead once `liveSeconds` pass, and
// the names of its rooms can be claimed again. Claims and look-ups are Lua scripts, so that
// a check and its write are one step for every process.
#include <mutex>

#include "server/redis/redis_client.hpp"
#include "server/relay/room_directory.hpp"

namespace hs::server::relay {

class RedisRoomDirectory final : public RoomDirectory {
public:
    struct Settings {
        std::string self;  // HOST:PORT that clients reach this process on
        std::chrono::milliseconds syncInterval{250};
        double liveSeconds = 3;
    };
    RedisRoomDirectory(Redis& redis, Settings settings);

    const std::string& self() const override { return settings_.self; }
    void claim(const std::string& version, const std::string& name, Answer done) override;
    void find(const std::string& version, const std::string& name, Answer done) override;
    void release(const std::string& version, const std::string& name) override;
    bool syncDue(std::chrono::steady_clock::time_point now) override;
    void sync(Shares shares, std::function<void(Others)> done) override;
    void deliver() override;

    // Marks this process dead at once (a clean stop): clients are no longer sent here. Waits
    // for Redis; not on the relay thread's loop.
    void leave();

    static std::string toJson(const LobbyShare& share);
    static std::optional<LobbyShare> fromJson(const std::string& text);

private:
    void post(std::function<void(RedisConnection&)> job, std::function<void()> failed);
    void later(std::function<void()> answer);
    void ask(const std::string& mode, const std::string& version, const std::string& name,
             Answer done);

    Redis& redis_;
    Settings settings_;
    std::chrono::steady_clock::time_point lastSync_{};
    bool syncing_ = false;
    std::mutex mutex_;
    std::vector<std::function<void()>> answers_;
};

}  // namespace hs::server::relay
