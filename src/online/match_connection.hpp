#pragma once
// What the menu asks of the online connection manager: the room operations the launch
// buttons start and the status text they show. The connection manager of the online layer
// derives from this; the menu finds it by type, so a scene without one only shows texts.
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class MatchConnection : public Behaviour {
public:
    // The status text, shown by the mode-selection screen and set by it.
    std::string connectionInformation;
    // Why the room could not be joined; the screen tells the player and takes it back.
    std::string refusal;
    // In a friends' room: its id, how full it is and when the match starts; and who is in.
    std::string roomDetail;
    std::string roomPlayers;

    virtual void JoinPublicRoom() = 0;
    virtual void CreatePrivateRoomById(const std::string& name) = 0;
    virtual void JoinPrivateRoomById(const std::string& name) = 0;
    virtual void ConnectToPhoton() = 0;
    virtual bool inRoom() const = 0;
    virtual void leaveRoom() = 0;
    // The player backed out of the waiting room: its waits and pending request end.
    virtual void cancelWaits() = 0;
};

}  // namespace hs
