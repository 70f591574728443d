#pragma once
// Answering a request from the worker pool, for the services whose handlers hash passwords or
// wait on their store.
#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "server/core/worker_pool.hpp"
#include "server/http/responder.hpp"

namespace hs::server {

// Runs `job` on a worker with the request's responder; 503 when the pool is full (and then
// false), and when the shared store cannot be reached.
bool answerOnWorker(WorkerPool& workers, Responder responder, std::function<void(Responder&)> job);

// A JSON reply that carries a token: no cache may keep it.
Response uncachedJson(const nlohmann::json& body, unsigned status = 200);

}  // namespace hs::server
