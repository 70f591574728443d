#pragma once
// A run's link to the room server of online play, and the wall-clock pacing of headless runs
// that play online.
#include <chrono>
#include <memory>
#include <string>

#include "app/config.hpp"
#include "app/options.hpp"

namespace hs {

class MultiplayerClient;

// The server a run plays online with: --server, else [online] server, else 127.0.0.1:5055
// in a window. Empty: the run plays offline.
std::string onlineServer(const Options& options, const OnlineSettings& settings, bool windowed);

// Installs the relay client as the run's multiplayer service for as long as it lives.
class OnlinePlay {
public:
    OnlinePlay(const std::string& server, const OnlineSettings& settings);
    ~OnlinePlay();
    OnlinePlay(const OnlinePlay&) = delete;
    OnlinePlay& operator=(const OnlinePlay&) = delete;

    // Once per frame, before the engine's frame: the service's events of this frame.
    void service();

private:
    std::unique_ptr<MultiplayerClient> client_;
};

// Sleeps until the next frame is due, so frames come at a fixed rate of wall-clock time.
class FramePacer {
public:
    explicit FramePacer(double frameSeconds);
    void wait();

private:
    std::chrono::steady_clock::duration frame_;
    std::chrono::steady_clock::time_point next_;
};

}  // namespace hs
