#pragma once
// Tells a service manager (systemd's Type=notify) how the server is doing, by the notify
// protocol: one datagram to the socket named in $NOTIFY_SOCKET. Nothing happens when the
// server was not started by one.
#include <string>

namespace hs::server {

// Sends `state` ("READY=1", "STOPPING=1", "STATUS=..."); false when there is a socket and
// the message could not be sent.
bool notifyServiceManager(const std::string& state);

}  // namespace hs::server
