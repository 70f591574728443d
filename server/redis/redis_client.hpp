#pragma once
// The server's Redis client on hiredis: a small pool of worker threads, each with its own
// blocking connection, so that no event loop ever waits on the network. A watch thread pings
// Redis and reconnects by itself, logging the loss and the return and counting both in
// /metrics; while Redis is down every job fails at once (callers answer 503) instead of
// waiting for a connection that is not there.
#include <hiredis/hiredis.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "server/core/job_queue.hpp"
#include "server/storage/database.hpp"

namespace hs::server {

// Where Redis listens, from "redis://HOST:PORT".
struct RedisAddress {
    std::string host;
    int port = 6379;

    // nullopt (with error set) for anything but redis://HOST[:PORT].
    static std::optional<RedisAddress> parse(std::string_view url, std::string& error);
    std::string text() const { return host + ":" + std::to_string(port); }
};

// Redis cannot be reached, or a command failed on the way: the request is refused with 503.
class RedisUnavailable : public StorageError {
public:
    using StorageError::StorageError;
};

// One reply, owned.
class RedisReply {
public:
    RedisReply() = default;
    explicit RedisReply(redisReply* reply) : reply_(reply, freeReplyObject) {}

    bool isNil() const { return !reply_ || reply_->type == REDIS_REPLY_NIL; }
    bool isError() const { return reply_ && reply_->type == REDIS_REPLY_ERROR; }
    std::string text() const;   // a string, status or error reply; empty otherwise
    long long integer() const;  // an integer reply, or a string holding one
    std::size_t size() const;   // elements of an array reply
    // Element i of an array reply, sharing this reply's memory.
    const redisReply* element(std::size_t i) const { return reply_->element[i]; }
    static std::string textOf(const redisReply* r) {
        return r && r->str ? std::string(r->str, r->len) : std::string();
    }

private:
    std::shared_ptr<redisReply> reply_;
};

class Redis;

// A worker's connection. command() throws RedisUnavailable while Redis is down or when the
// connection breaks, and StorageError for an error reply.
class RedisConnection {
public:
    explicit RedisConnection(Redis& owner) : owner_(owner) {}
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    RedisReply command(const std::vector<std::string>& args);
    RedisReply command(std::initializer_list<std::string_view> args);
    // Sends every command, then reads every reply: one round trip for the lot.
    std::vector<RedisReply> pipeline(const std::vector<std::vector<std::string>>& commands);

private:
    redisContext* ready();
    [[noreturn]] void broken();
    void append(const std::vector<std::string_view>& args);
    RedisReply read();

    Redis& owner_;
    redisContext* context_ = nullptr;
    std::uint64_t epoch_ = 0;  // the watch's reconnect count when this connection was made
};

struct RedisSettings {
    RedisAddress address;
    int workers = 2;
    std::size_t maxQueued = 10000;
    double connectTimeoutSeconds = 0.5;
    // A command that takes longer fails (and counts as Redis being down).
    double commandTimeoutSeconds = 2;
    double watchIntervalSeconds = 0.25;
};

class Redis {
public:
    // `service` tags the log lines and labels the metrics ("http", "relay"). Starts at once;
    // Redis being down at start is reported like any loss and retried.
    Redis(RedisSettings settings, std::string service);
    ~Redis();
    Redis(const Redis&) = delete;
    Redis& operator=(const Redis&) = delete;

    using Job = std::function<void(RedisConnection&)>;
    using Failure = std::function<void(const std::string& error)>;
    // Queues a job; `failed` runs instead of the rest of a job that throws (Redis down, an
    // error reply). False (nothing queued) when the queue is full or Redis is stopping.
    bool post(Job job, Failure failed);

    // Runs a job and waits for its result, rethrowing: for start-up, admin commands and tests,
    // never on an event loop.
    template <typename Work>
    auto call(Work&& work) -> decltype(work(std::declval<RedisConnection&>())) {
        using Result = decltype(work(std::declval<RedisConnection&>()));
        auto promise = std::make_shared<std::promise<Result>>();
        auto future = promise->get_future();
        bool queued = post(
            [promise, w = std::forward<Work>(work)](RedisConnection& c) mutable {
                if constexpr (std::is_void_v<Result>) {
                    w(c);
                    promise->set_value();
                } else {
                    promise->set_value(w(c));
                }
            },
            [promise](const std::string& error) {
                promise->set_exception(std::make_exception_ptr(RedisUnavailable(error)));
            });
        if (!queued) throw RedisUnavailable("redis queue is full or stopping");
        return future.get();
    }

    bool up() const { return up_.load(); }
    const RedisSettings& settings() const { return settings_; }
    const std::shared_ptr<spdlog::logger>& log() const { return log_; }

    // Finishes the queued jobs and joins the threads. Idempotent.
    void stop();

private:
    friend class RedisConnection;
    redisContext* connect(std::string& error) const;
    // A worker saw the connection break: Redis is down until the watch reaches it again.
    void lost(const std::string& why);
    std::uint64_t epoch() const { return epoch_.load(); }
    void work();
    void watch();

    RedisSettings settings_;
    std::shared_ptr<spdlog::logger> log_;
    std::atomic<bool> up_{false};
    std::atomic<std::uint64_t> epoch_{0};
    JobQueue<std::pair<Job, Failure>> jobs_;
    std::vector<std::thread> workers_;
    std::thread watcher_;
    // The watch sleeps between pings until a worker reports a loss or the client stops.
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool stopping_ = false;
    struct Counts;
    std::shared_ptr<Counts> counts_;
};

}  // namespace hs::server
