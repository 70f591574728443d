#pragma once
// The connection manager of online play. So far only its static flag exists: the gameplay
// scene reads it to choose online behaviour, and it stays false until online play is built.

namespace hs {

class ConnectAndJoinRandom {
public:
    // The coming or running match is online.
    static inline bool MultiplayerGame = false;
};

}  // namespace hs
