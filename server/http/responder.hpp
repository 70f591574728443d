#pragma once
// The one-shot answer to a request. A handler may answer at once or later from another thread
// (after a storage call); a Responder dropped without an answer sends a 500, so a failed job
// never leaves a client waiting.
#include <memory>

#include "server/http/message.hpp"

namespace hs::server {

class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    // Called once, from any thread.
    virtual void deliver(Response response) = 0;
};

class Responder {
public:
    explicit Responder(std::shared_ptr<ResponseSink> sink) : sink_(std::move(sink)) {}
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) = delete;
    Responder(const Responder&) = delete;
    ~Responder();

    void send(Response response);

private:
    std::shared_ptr<ResponseSink> sink_;
};

}  // namespace hs::server
