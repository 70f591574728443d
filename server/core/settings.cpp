/*
 * Picks the per-user data directory from the environment; an empty variable counts as unset, and
 * without HOME the path is relative.
 */
#include "server/core/settings.hpp"

#include <cstdlib>

namespace hs::server {

std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hideandseek-server";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" /
           "hideandseek-server";
}

}  // namespace hs::server
