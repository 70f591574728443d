#pragma once
// A WebSocket connection as services see it. Text frames only; callbacks run on the
// connection's own strand, one at a time, in the order frames arrived.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace hs::server {

class WebSocket {
public:
    virtual ~WebSocket() = default;
    // Queues a text frame; safe from any thread. A peer that falls too far behind is closed.
    virtual void send(std::string text) = 0;
    // Sends a close frame and ends the connection; safe from any thread.
    virtual void close() = 0;
    virtual const std::string& remote() const = 0;

    // Set by the upgrade handler before it returns.
    std::function<void(std::string_view)> onMessage;
    std::function<void()> onClose;
};

}  // namespace hs::server
