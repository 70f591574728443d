#include "platform/services/http_client.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>

#include "platform/main_thread.hpp"

namespace hs {

// Ends one request from another thread at any stage, connecting included. It keeps its own
// descriptor of the request's socket: shutting that down wakes the worker's blocking call, and
// the socket cannot be closed and its number reused while we might still shut it down.
class HttpClient::Cancel {
public:
    ~Cancel() { release(); }
    void adopt(int socket) {
        std::lock_guard lock(mutex_);
        closeOwn();
        fd_ = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (!reason_.empty() && fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    void release() {
        std::lock_guard lock(mutex_);
        closeOwn();
    }
    void cancel(const std::string& reason, bool deadline = false) {
        std::lock_guard lock(mutex_);
        if (reason_.empty()) reason_ = reason, deadline_ = deadline;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    std::string reason() const {
        std::lock_guard lock(mutex_);
        return reason_;
    }
    bool deadline() const {
        std::lock_guard lock(mutex_);
        return deadline_;
    }

private:
    void closeOwn() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string reason_;
    bool deadline_ = false;
};

namespace {

struct Address {
    std::string origin;  // "http://host:port"
    std::string target;  // "/path?query"
};

// Writes `out` only on success. A URL ending in "host?x=1#top" first gives the target "?x=1#top",
// then loses the fragment, which is not sent to servers, and gains a slash: "/?x=1". The scheme
// must be in lower case.
bool splitAddress(const std::string& url, Address& out) {
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") return false;
    std::size_t hostStart = schemeEnd + 3;
    std::size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string host = url.substr(
        hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    // Refuses a user part such as user@host; an '@' further on, in the path or query, is accepted.
    if (host.empty() || host.find('@') != std::string::npos) return false;
    // A space or line break would split the request line that the target is written into. The
    // unsigned type matters: as negative chars, bytes from 0x80 up would fail the first test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    out.origin = scheme + "://" + host;
    out.target = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    if (std::size_t hash = out.target.find('#'); hash != std::string::npos) out.target.erase(hash);
    if (out.target.empty() || out.target[0] != '/') out.target.insert(0, "/");
    return true;
}

// Where a redirect points, or empty when it leaves http and https.
std::string redirectTarget(const Address& from, const std::string& location) {
    // The probe only checks the address; the next hop splits it again.
    if (location.find("://") != std::string::npos) {
        Address probe;
        return splitAddress(location, probe) ? location : std::string();
    }
    // Only a path from the root can be joined to the origin. "//host/x" names another host and
    // "next.html" is relative to the current page; both end up as empty.
    if (!location.empty() && location[0] == '/' && (location.size() < 2 || location[1] != '/'))
        return from.origin + location;
    return {};
}

}  // namespace

HttpResponse HttpClient::fetch(const std::string& url, const HttpHeaders& headers,
                               const HttpOptions& options, const HttpBody& message,
                               Cancel& cancel) const {
    HttpResponse response;
    std::string current = url;
    for (int hop = 0;; ++hop) {
        if (std::string reason = cancel.reason(); !reason.empty()) {
            response = {};
            response.error = reason + ": " + current;
            return response;
        }
        Address address;
        if (!splitAddress(current, address)) {
            response.error = "not an http or https address: " + current;
            return response;
        }
        httplib::Client client(address.origin);
        const bool tls = address.origin.rfind("https://", 0) == 0;
        if (tls && !tls_.caFile.empty()) {
            // The client takes the store; the system's certificates are added to it as well.
            X509_STORE* store = X509_STORE_new();
            if (!store || X509_STORE_load_file(store, tls_.caFile.c_str()) != 1) {
                X509_STORE_free(store);
                response.error = "the certificates of " + tls_.caFile + " cannot be read";
                return response;
            }
            client.set_ca_cert_store(store);
        }
        client.set_tcp_nodelay(true);
        client.set_follow_location(false);
        auto seconds = [](double s) {
            return std::chrono::microseconds(static_cast<long long>(s * 1e6));
        };
        client.set_connection_timeout(seconds(options.connectTimeoutSeconds));
        client.set_read_timeout(seconds(options.readTimeoutSeconds));
        client.set_socket_options([&cancel](socket_t socket) { cancel.adopt(socket); });
        httplib::Request request;
        request.method = message.method;
        request.path = address.target;
        request.headers = httplib::Headers(headers.begin(), headers.end());
        if (!message.contentType.empty()) request.set_header("Content-Type", message.contentType);
        request.body = message.content;

        std::string body;
        bool tooLarge = false;
        request.response_handler = [&](const httplib::Response& r) {
            if (options.maxBodyBytes && r.has_header("Content-Length")) {
                auto length =
                    std::strtoull(r.get_header_value("Content-Length").c_str(), nullptr, 10);
                if (length > options.maxBodyBytes) tooLarge = true;
            }
            return !tooLarge;
        };
        request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                       std::uint64_t) {
            body.append(data, length);
            if (options.maxBodyBytes && body.size() > options.maxBodyBytes) tooLarge = true;
            return !tooLarge;
        };
        auto result = client.send(request);
        cancel.release();
        if (std::string reason = cancel.reason(); !reason.empty()) {
            response = {};
            response.error = reason + ": " + current;
            response.timedOut = cancel.deadline();
            return response;
        }
        if (tooLarge) {
            response = {};
            response.error = "reply larger than " + std::to_string(options.maxBodyBytes) +
                             " bytes refused: " + current;
            return response;
        }
        if (!result) {
            response = {};
            response.error = httplib::to_string(result.error()) + ": " + current;
            // Connected, then no reply within the read time-out.
            response.timedOut = result.error() == httplib::Error::Read;
            if (result.error() == httplib::Error::SSLServerVerification) {
                // The chain passed but the name did not, or the reason the chain failed.
                const long verify = client.get_openssl_verify_result();
                response.error +=
                    verify == X509_V_OK
                        ? " (the certificate is not for " +
                              parseWebAddress(address.origin).value_or(WebAddress{}).host + ")"
                        : std::string(" (") + X509_verify_cert_error_string(verify) + ")";
            }
            return response;
        }
        const httplib::Response& r = result.value();
        bool redirect = r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 ||
                        r.status == 308;
        if (redirect && message.method == "GET" && r.has_header("Location")) {
            if (hop >= options.maxRedirects) {
                response = {};
                response.error = "too many redirects: " + url;
                return response;
            }
            std::string next = redirectTarget(address, r.get_header_value("Location"));
            if (next.empty()) {
                response = {};
                response.error =
                    "redirect to a non-HTTP address refused: " + r.get_header_value("Location");
                return response;
            }
            current = next;
            continue;
        }
        response.status = r.status;
        response.headers = HttpHeaders(r.headers.begin(), r.headers.end());
        response.body = std::move(body);
        if (response.httpError()) {
            response.error =
                "HTTP/1.1 " + std::to_string(r.status) + (r.reason.empty() ? "" : " " + r.reason);
            return response;
        }
        if (options.decodeImage) {
            response.image = decodeImage(response.body);
            if (!response.image)
                response.error = fmt::format("the reply is not a picture of at most {} pixels: {}",
                                             kMaxImagePixels, current);
        }
        return response;
    }
}

HttpClient::HttpClient(int workers, TlsSettings tls) : tls_(std::move(tls)) {
    for (int i = 0; i < std::max(1, workers); ++i) workers_.emplace_back([this] { work(); });
    watchdog_ = std::thread([this] { watch(); });
}

// Jobs still queued are dropped without a completion, so their share leaves inFlight_ here.
// Running requests are cancelled and still post theirs, which lowers the counter itself.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        *inFlight_ -= static_cast<int>(jobs_.size());
        jobs_.clear();
        for (Active& a : active_) a.cancel->cancel("cancelled: the game is closing");
    }
    // The lock is released by now: the woken threads need it to see stopping_ and to finish, or
    // the joins would wait forever.
    wake_.notify_all();
    watchWake_.notify_all();
    for (auto& t : workers_) t.join();
    watchdog_.join();
}

std::shared_ptr<HttpRequest> HttpClient::get(const std::string& url, const HttpHeaders& headers,
                                             HttpOptions options) {
    return send(url, {}, headers, options);
}

std::shared_ptr<HttpRequest> HttpClient::send(const std::string& url, HttpBody body,
                                              const HttpHeaders& headers, HttpOptions options,
                                              std::function<void(const HttpResponse&)> onDone) {
    auto request = std::make_shared<HttpRequest>();
    request->url_ = url;
    // Counted before a worker can see the job; otherwise a quick completion could bring the
    // counter to -1.
    ++*inFlight_;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({request, headers, options, std::move(body), std::move(onDone)});
    }
    wake_.notify_one();
    return request;
}

void HttpClient::work() {
    while (true) {
        Job job;
        auto cancel = std::make_shared<Cancel>();
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            const double limit = job.options.totalTimeoutSeconds;
            // max() stands for no deadline. The time starts when a worker takes the job, so
            // waiting in the queue is not counted.
            auto deadline = std::chrono::steady_clock::time_point::max();
            if (limit > 0)
                deadline = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(limit));
            // Added under the same lock that took the job, so the destructor finds a request
            // either in jobs_ or in active_, not in between.
            active_.push_back({cancel, deadline, limit});
        }
        // The watchdog may be sleeping towards a later deadline, or with none, and must count in
        // the new one.
        watchWake_.notify_one();
        HttpResponse response =
            fetch(job.request->url_, job.headers, job.options, job.body, *cancel);
        {
            std::lock_guard lock(mutex_);
            std::erase_if(active_, [&](const Active& a) { return a.cancel == cancel; });
        }
        // Captures no `this`, since the client may be gone when it runs. The response is stored
        // before markDone(), so whoever that wakes finds it, and the counter falls before the
        // handler, which no longer sees its own request in inFlight().
        MainThreadQueue::post([request = job.request, counter = inFlight_,
                               onDone = std::move(job.onDone),
                               response = std::move(response)]() mutable {
            request->response_ = std::move(response);
            request->markDone();
            --*counter;
            if (onDone) onDone(request->response_);
        });
    }
}

// Ends every request that passes its total deadline, on the real clock: a real network wait
// does not stand still with the game's time.
void HttpClient::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        for (Active& a : active_) {
            if (a.deadline <= now)
                a.cancel->cancel(fmt::format("no complete reply within {} s", a.limitSeconds),
                                 true);
            else
                next = std::min(next, a.deadline);
        }
        if (next == std::chrono::steady_clock::time_point::max())
            watchWake_.wait(lock);
        else
            watchWake_.wait_until(lock, next);
    }
}

}  // namespace hs
