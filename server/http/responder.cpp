/*
 * Each Responder answers at most once: send empties sink_, so later sends and the destructor find
 * nothing to deliver to.
 */
#include "server/http/responder.hpp"

namespace hs::server {

Responder::~Responder() {
    if (sink_)
        sink_->deliver(Response::error(500, "internal", "the request could not be completed"));
}

void Responder::send(Response response) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    sink->deliver(std::move(response));
}

}  // namespace hs::server
