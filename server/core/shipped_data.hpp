#pragma once
// The server's shipped data (remote-call allow-list, sample promotions, example settings):
// PREFIX/share/hideandseek when the binary runs as PREFIX/bin/hideandseek-server, else the
// source tree's assets folder it was built from.
#include <string>

namespace hs::server {

std::string shippedData(const std::string& relative);

}  // namespace hs::server
