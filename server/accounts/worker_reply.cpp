#include "server/accounts/worker_reply.hpp"

#include <memory>
#include <nlohmann/json.hpp>

#include "server/redis/store_job.hpp"

namespace hs::server {

bool answerOnWorker(WorkerPool& workers, Responder responder, std::function<void(Responder&)> job) {
    auto shared = std::make_shared<Responder>(std::move(responder));
    if (workers.post([shared, job = std::move(job)] { storeJob(*shared, [&] { job(*shared); }); }))
        return true;
    shared->send(Response::busy());
    return false;
}

Response uncachedJson(const nlohmann::json& body, unsigned status) {
    Response r = Response::json(body, status);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

}  // namespace hs::server
