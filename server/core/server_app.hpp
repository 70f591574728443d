#pragma once
// The command line of hideandseek-server: flags and config file, the `admin` commands, and the
// serve loop that runs until SIGTERM or SIGINT.
namespace hs::server {

int runServer(int argc, char** argv);

}  // namespace hs::server
