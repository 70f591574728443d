#include "server/redis/redis_client.hpp"

#include <charconv>
#include <chrono>

#include "server/core/log.hpp"
#include "server/http/metrics.hpp"

namespace hs::server {

namespace {

// timeval wants whole seconds and the remaining microseconds apart: 0.5 becomes {0, 500000} and 2
// becomes {2, 0}.
timeval toTimeval(double seconds) {
    auto micros = static_cast<long long>(seconds * 1e6);
    return timeval{static_cast<time_t>(micros / 1000000),
                   static_cast<suseconds_t>(micros % 1000000)};
}

}  // namespace

std::optional<RedisAddress> RedisAddress::parse(std::string_view url, std::string& error) {
    constexpr std::string_view scheme = "redis://";
    // Set before the checks and cleared only on success, so each early return already carries its
    // message.
    error = "storage \"" + std::string(url) + "\": use sqlite or redis://HOST:PORT";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    RedisAddress address;
    // Without a colon, substr up to npos takes the whole rest as the host, and the port keeps its
    // default of 6379.
    std::size_t colon = rest.rfind(':');
    address.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
        std::string_view port = rest.substr(colon + 1);
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), address.port);
        // from_chars stops at the first character that is no digit, so the end test refuses
        // "6379x"; an empty port fails through ec.
        if (ec != std::errc() || end != port.data() + port.size() || address.port < 1 ||
            address.port > 65535)
            return std::nullopt;
    }
    if (address.host.empty() || address.host.find_first_of("/@ ") != std::string::npos)
        return std::nullopt;
    error.clear();
    return address;
}

std::string RedisReply::text() const {
    return textOf(reply_.get());
}

// Redis returns a stored counter as a string, so text is parsed as well. Nil, or text that does
// not begin with a number, gives 0.
long long RedisReply::integer() const {
    if (!reply_) return 0;
    if (reply_->type == REDIS_REPLY_INTEGER) return reply_->integer;
    long long value = 0;
    std::string t = text();
    std::from_chars(t.data(), t.data() + t.size(), value);
    return value;
}

// Zero for nil and for replies that are no array, so a size check before element() covers those
// cases too.
std::size_t RedisReply::size() const {
    return reply_ && reply_->type == REDIS_REPLY_ARRAY ? reply_->elements : 0;
}

// ---- connection ------------------------------------------------------------------------

RedisConnection::~RedisConnection() {
    if (context_) redisFree(context_);
}

// Returns the connection to write on, making it on first use or after the watch has reconnected.
redisContext* RedisConnection::ready() {
    // A connection made before the last loss may point at a Redis that restarted: start over.
    if (context_ && epoch_ != owner_.epoch()) {
        redisFree(context_);
        context_ = nullptr;
    }
    // Tested before connecting, so that while Redis is down a job fails at once instead of sitting
    // through the connect timeout.
    if (!owner_.up())
        throw RedisUnavailable("redis at " + owner_.settings_.address.text() + " is down");
    if (!context_) {
        std::string error;
        // Read before connecting: if the watch raises the epoch meanwhile, this connection looks
        // old and is remade at its next use. Read afterwards, an old connection could pass for a
        // new one.
        epoch_ = owner_.epoch();
        context_ = owner_.connect(error);
        if (!context_) {
            owner_.lost(error);
            throw RedisUnavailable(error);
        }
    }
    return context_;
}

void RedisConnection::broken() {
    // Copied before redisFree, which releases errstr together with the context.
    std::string why = context_ && context_->err ? context_->errstr : "connection closed";
    redisFree(context_);
    context_ = nullptr;
    owner_.lost(why);
    throw RedisUnavailable("redis: " + why);
}

void RedisConnection::append(const std::vector<std::string_view>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (std::string_view a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    // Only fills hiredis's output buffer; the bytes go out when read() first asks for a reply.
    // Lengths are passed along, so an argument may contain spaces or zero bytes.
    if (redisAppendCommandArgv(ready(), static_cast<int>(argv.size()), argv.data(),
                               lengths.data()) != REDIS_OK)
        broken();
}

RedisReply RedisConnection::read() {
    void* raw = nullptr;
    // Uses context_ as append left it: ready() could replace the connection while a reply is still
    // due on it.
    if (redisGetReply(context_, &raw) != REDIS_OK || !raw) broken();
    return RedisReply(static_cast<redisReply*>(raw));
}

RedisReply RedisConnection::command(const std::vector<std::string>& args) {
    return std::move(pipeline({args}).front());
}

RedisReply RedisConnection::command(std::initializer_list<std::string_view> args) {
    append(std::vector<std::string_view>(args));
    RedisReply reply = read();
    // An error reply leaves the connection in working order, so it is thrown as a plain
    // StorageError and Redis still counts as up.
    if (reply.isError()) throw StorageError("redis: " + reply.text());
    return reply;
}

std::vector<RedisReply> RedisConnection::pipeline(
    const std::vector<std::vector<std::string>>& commands) {
    for (const auto& c : commands) append(std::vector<std::string_view>(c.begin(), c.end()));
    std::vector<RedisReply> replies;
    // All replies are read before one is checked. Throwing earlier would leave the rest on the
    // connection, where the next command would take them for its own.
    for (std::size_t i = 0; i < commands.size(); ++i) replies.push_back(read());
    for (const RedisReply& r : replies)
        if (r.isError()) throw StorageError("redis: " + r.text());
    return replies;
}

// ---- pool ------------------------------------------------------------------------------

struct Redis::Counts {
    // Held through a shared_ptr that the metric readers copy, so reading a metric after this Redis
    // is destroyed still finds its numbers.
    std::atomic<double> up{0}, losses{0}, reconnects{0}, failed{0};
};

Redis::Redis(RedisSettings settings, std::string service)
    : settings_(std::move(settings)),
      log_(serviceLog(service)),
      jobs_(settings_.maxQueued),
      counts_(std::make_shared<Counts>()) {
    Metrics& m = serverMetrics();
    Labels labels{{"service", service}};
    auto read = [c = counts_](std::atomic<double> Counts::*field) {
        return [c, field] { return ((*c).*field).load(); };
    };
    m.gauge("redis_up", "1 while Redis answers, 0 while it is down", read(&Counts::up), labels);
    m.counterFrom("redis_connection_losses_total", "Times the connection to Redis was lost",
                  read(&Counts::losses), labels);
    m.counterFrom("redis_reconnects_total", "Times Redis was reached again after a loss",
                  read(&Counts::reconnects), labels);
    m.counterFrom("redis_failed_jobs_total", "Storage jobs refused or failed on Redis",
                  read(&Counts::failed), labels);
    // The first connection is made here, so a server that starts beside a running Redis is
    // up at once.
    std::string error;
    if (redisContext* c = connect(error)) {
        redisFree(c);
        up_ = true;
        counts_->up = 1;
        log_->info("redis at {}: connected", settings_.address.text());
    } else {
        log_->warn("redis at {}: down ({}); retrying", settings_.address.text(), error);
    }
    for (int i = 0; i < std::max(1, settings_.workers); ++i)
        workers_.emplace_back([this] { work(); });
    watcher_ = std::thread([this] { watch(); });
}

Redis::~Redis() {
    stop();
}

// Returns a context that has answered PING, owned by the caller, or null with error set. A failed
// attempt can still yield a context, which has to be freed as well.
redisContext* Redis::connect(std::string& error) const {
    redisContext* c =
        redisConnectWithTimeout(settings_.address.host.c_str(), settings_.address.port,
                                toTimeval(settings_.connectTimeoutSeconds));
    if (c && !c->err) {
        // Bounds each later read and write: with the default of 2 seconds, a reply that takes
        // longer fails the read, and the connection is treated as broken.
        redisSetTimeout(c, toTimeval(settings_.commandTimeoutSeconds));
        redisReply* pong = static_cast<redisReply*>(redisCommand(c, "PING"));
        bool ok = pong && pong->type == REDIS_REPLY_STATUS;
        // A Redis still loading its append-only file answers PING with an error: not yet.
        if (pong) freeReplyObject(pong);
        if (ok) return c;
        error = c->err ? c->errstr : "not ready";
    } else {
        error = c ? c->errstr : "out of memory";
    }
    if (c) redisFree(c);
    return nullptr;
}

void Redis::lost(const std::string& why) {
    // Several workers may see the same loss; exchange lets only the first one count and log it.
    // Waking the watch starts its next attempt without waiting out the interval.
    if (up_.exchange(false)) {
        counts_->up = 0;
        counts_->losses = counts_->losses + 1;
        log_->warn("redis at {}: connection lost ({}); requests fail until it is back",
                   settings_.address.text(), why);
        watchWake_.notify_all();
    }
}

bool Redis::post(Job job, Failure failed) {
    return jobs_.push({std::move(job), std::move(failed)});
}

void Redis::stop() {
    jobs_.close();
    {
        std::lock_guard lock(watchMutex_);
        stopping_ = true;
    }
    watchWake_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    if (watcher_.joinable()) watcher_.join();
}

void Redis::work() {
    RedisConnection connection(*this);
    while (true) {
        std::pair<Job, Failure> job;
        if (!jobs_.take(job)) return;
        try {
            job.first(connection);
        } catch (const std::exception& e) {
            counts_->failed = counts_->failed + 1;
            if (!dynamic_cast<const RedisUnavailable*>(&e)) log_->error("redis job: {}", e.what());
            if (job.second) job.second(e.what());
        }
    }
}

void Redis::watch() {
    auto interval = std::chrono::duration<double>(settings_.watchIntervalSeconds);
    redisContext* probe = nullptr;
    std::unique_lock lock(watchMutex_);
    while (!stopping_) {
        watchWake_.wait_for(lock, interval);
        if (stopping_) break;
        lock.unlock();
        // A PING on the watch's own connection notices a Redis gone quiet even without
        // traffic; once lost, a fresh connection each turn until one answers.
        if (probe) {
            auto* pong = static_cast<redisReply*>(redisCommand(probe, "PING"));
            bool answered = pong && pong->type == REDIS_REPLY_STATUS;
            if (pong) freeReplyObject(pong);
            if (!answered) {
                std::string why = probe->err ? probe->errstr : "no answer to PING";
                redisFree(probe);
                probe = nullptr;
                lost(why);
            }
        }
        std::string error;
        if (!probe && !(probe = connect(error))) lost(error);
        if (probe && !up_) {
            ++epoch_;
            up_ = true;
            counts_->up = 1;
            counts_->reconnects = counts_->reconnects + 1;
            log_->info("redis at {}: reconnected", settings_.address.text());
        }
        lock.lock();
    }
    lock.unlock();
    if (probe) redisFree(probe);
}

}  // namespace hs::server
