#pragma once
// Runs the store calls of a request on a worker: while the shared store cannot be reached the
// request is answered 503 at once (it would only fail again), anything else goes on as before.
#include <utility>

#include "server/core/log.hpp"
#include "server/http/responder.hpp"
#include "server/redis/redis_client.hpp"
#include "server/storage/database.hpp"

namespace hs::server {

template <typename Body>
void storeJob(Responder& responder, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const RedisUnavailable&) {
        responder.send(Response::unavailable());
    } catch (const StorageFull& e) {
        serviceLog("storage")->error("{}", e.what());
        responder.send(Response::diskFull());
    }
}

}  // namespace hs::server
