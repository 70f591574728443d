#include "app/online_play.hpp"

#include <thread>

#include "platform/log.hpp"
#include "platform/network/relay_client.hpp"

namespace hs {

namespace {
constexpr const char* kDefaultServer = "127.0.0.1:5055";
// A run that fell this far behind (a scene build) starts pacing afresh instead of racing.
constexpr auto kMaxLag = std::chrono::milliseconds(250);
}  // namespace

std::string onlineServer(const Options& options, const OnlineSettings& settings, bool windowed) {
    if (!options.server.empty()) return options.server;
    if (!settings.server.empty()) return settings.server;
    return windowed ? kDefaultServer : "";
}

OnlinePlay::OnlinePlay(const std::string& server, const OnlineSettings& settings) {
    RelayClient::Settings relay;
    int port = 0;
    parseServerAddress(server, relay.host, port);
    relay.port = port;
    relay.appId = settings.appId;
    relay.connectTimeoutSeconds = settings.connectTimeoutSeconds;
    relay.peerTimeoutMs = static_cast<unsigned>(settings.peerTimeoutSeconds * 1000);
    client_ = std::make_unique<RelayClient>(relay);
    MultiplayerClient::setCurrent(client_.get());
    log::info("Online play through the room server at " + server);
}

OnlinePlay::~OnlinePlay() {
    // Runs before client_ is destroyed, so the global pointer does not outlive the client.
    MultiplayerClient::setCurrent(nullptr);
}

void OnlinePlay::service() {
    client_->service();
}

FramePacer::FramePacer(double frameSeconds)
    : frame_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(frameSeconds))),
      next_(std::chrono::steady_clock::now() + frame_) {}

void FramePacer::wait() {
    const auto now = std::chrono::steady_clock::now();
    // Deadlines advance from the previous deadline, not from the time of waking, so small delays
    // do not add up. A run 100 ms late skips its sleeps until it has caught up; one 300 ms late
    // drops the backlog, and its next frame is due one frame time from now.
    if (now - next_ > kMaxLag) next_ = now;
    std::this_thread::sleep_until(next_);
    next_ += frame_;
}

}  // namespace hs
