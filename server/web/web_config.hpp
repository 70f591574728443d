#pragma once
// Reads the web services' tables of server.toml: [http], [storage], [leaderboard], [versions],
// [promo], [accounts], [auth] and [database]. Absent settings keep their defaults.
#include <string>

#include <toml++/toml.h>

#include "server/web/web_services.hpp"

namespace hs::server {

// False with `error` naming the setting at fault.
bool readWebSettings(const toml::table& config, WebSettings& settings, std::string& error);

}  // namespace hs::server
