#pragma once
// HTTP requests on worker threads. A request is an AsyncRequest: a delayed sequence can
// co_await it, and its result is filled in on the main thread (MainThreadQueue), where an
// optional completion handler then runs.
// Every request has a total deadline on the real clock, and destroying the client (quitting)
// ends requests in flight at once: a slow or silent server never holds the game up.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sequence.hpp"
#include "platform/services/image.hpp"
#include "platform/services/web_address.hpp"

namespace hs {

using HttpHeaders = std::multimap<std::string, std::string>;

struct HttpOptions {
    std::size_t maxBodyBytes = 0;  // 0: no limit
    int maxRedirects = 5;          // followed only to http and https addresses
    bool decodeImage = false;      // fills HttpResponse::image
    double connectTimeoutSeconds = 5;
    double readTimeoutSeconds = 10;
    // From the request's start to its last byte, redirects included; a server that drips its
    // reply cannot stretch a request beyond it.
    double totalTimeoutSeconds = 20;
};

// What is sent besides the address and headers. Redirects are followed for GET only.
struct HttpBody {
    std::string method = "GET";
    std::string content;
    std::string contentType;  // e.g. "application/x-www-form-urlencoded"
};

struct HttpResponse {
    int status = 0;  // 0 when no reply arrived
    std::string body;
    HttpHeaders headers;
    std::string error;  // empty on success; otherwise what went wrong, for the log
    // The server took the connection but sent no complete reply in time: it is there but slow,
    // where a networkError() without this means it could not be reached at all.
    bool timedOut = false;
    std::shared_ptr<const Image> image;

    bool networkError() const { return status == 0; }
    bool httpError() const { return status >= 400; }
    bool ok() const { return error.empty(); }
};

class HttpRequest : public AsyncRequest {
public:
    const std::string& url() const { return url_; }
    const HttpResponse& response() const { return response_; }

private:
    friend class HttpClient;
    std::string url_;
    HttpResponse response_;
};

class HttpClient {
public:
    // https:// addresses are checked against the system's certificates and `tls.caFile`.
    explicit HttpClient(int workers = 2, TlsSettings tls = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::shared_ptr<HttpRequest> get(const std::string& url, const HttpHeaders& headers = {},
                                     HttpOptions options = {});
    std::shared_ptr<HttpRequest> send(const std::string& url, HttpBody body,
                                      const HttpHeaders& headers = {}, HttpOptions options = {},
                                      std::function<void(const HttpResponse&)> onDone = nullptr);
    // Requests whose result has not reached the main thread yet.
    int inFlight() const { return inFlight_->load(); }

private:
    class Cancel;
    struct Active {
        std::shared_ptr<Cancel> cancel;
        std::chrono::steady_clock::time_point deadline;
        double limitSeconds;
    };

    // The blocking request a worker runs; `cancel` lets the watchdog end it from outside.
    HttpResponse fetch(const std::string& url, const HttpHeaders& headers,
                       const HttpOptions& options, const HttpBody& body, Cancel& cancel) const;
    void work();
    void watch();

    const TlsSettings tls_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable watchWake_;
    struct Job {
        std::shared_ptr<HttpRequest> request;
        HttpHeaders headers;
        HttpOptions options;
        HttpBody body;
        std::function<void(const HttpResponse&)> onDone;
    };
    std::deque<Job> jobs_;
    std::vector<Active> active_;  // requests a worker is running
    std::vector<std::thread> workers_;
    std::thread watchdog_;
    bool stopping_ = false;
    // Shared with completions, which may run after the client has gone.
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace hs
