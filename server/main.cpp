/*
 * Hands the command line to `runServer` and returns its result as the exit status.
 */
#include "server/core/server_app.hpp"

int main(int argc, char** argv) {
    return hs::server::runServer(argc, argv);
}
