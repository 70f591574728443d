#include "platform/services/http_client.hpp"

#include <httplib.h>

#include "platform/log.hpp"
#include "platform/main_thread.hpp"

namespace hs {

namespace {

struct Address {
    std::string origin;  // "http://host:port"
    std::string target;  // "/path?query"
};

bool splitAddress(const std::string& url, Address& out) {
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") return false;
    std::size_t hostStart = schemeEnd + 3;
    std::size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string host = url.substr(
        hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    if (host.empty() || host.find('@') != std::string::npos) return false;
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
    if (location.find("://") != std::string::npos) {
        Address probe;
        return splitAddress(location, probe) ? location : std::string();
    }
    if (!location.empty() && location[0] == '/' && (location.size() < 2 || location[1] != '/'))
        return from.origin + location;
    return {};
}

}  // namespace

HttpResponse HttpClient::fetch(const std::string& url, const HttpHeaders& headers,
                               const HttpOptions& options, const HttpBody& message) {
    HttpResponse response;
    std::string current = url;
    for (int hop = 0;; ++hop) {
        Address address;
        if (!splitAddress(current, address)) {
            response.error = "not an http or https address: " + current;
            return response;
        }
        httplib::Client client(address.origin);
        client.set_tcp_nodelay(true);
        client.set_follow_location(false);
        auto seconds = [](double s) {
            return std::chrono::microseconds(static_cast<long long>(s * 1e6));
        };
        client.set_connection_timeout(seconds(options.connectTimeoutSeconds));
        client.set_read_timeout(seconds(options.readTimeoutSeconds));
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
        if (tooLarge) {
            response = {};
            response.error = "reply larger than " + std::to_string(options.maxBodyBytes) +
                             " bytes refused: " + current;
            return response;
        }
        if (!result) {
            response = {};
            response.error = httplib::to_string(result.error());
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
            if (!response.image) response.error = "the reply is not a picture: " + current;
        }
        return response;
    }
}

HttpClient::HttpClient(int workers) {
    for (int i = 0; i < std::max(1, workers); ++i) workers_.emplace_back([this] { work(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        *inFlight_ -= static_cast<int>(jobs_.size());
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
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
    ++*inFlight_;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([request, headers, options, body = std::move(body),
                         onDone = std::move(onDone), counter = inFlight_] {
            HttpResponse response = fetch(request->url_, headers, options, body);
            MainThreadQueue::post(
                [request, counter, onDone, response = std::move(response)]() mutable {
                    request->response_ = std::move(response);
                    request->markDone();
                    --*counter;
                    if (onDone) onDone(request->response_);
                });
        });
    }
    wake_.notify_one();
    return request;
}

void HttpClient::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace hs
