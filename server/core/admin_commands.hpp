#pragma once
// The `admin` subcommand group: operator commands that work on the data directory without
// starting the services. Services add their commands here.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "server/core/settings.hpp"

namespace hs::server {

class AdminCommands {
public:
    using Action = std::function<int(const ServerSettings&)>;  // returns the exit code

    explicit AdminCommands(CLI::App& group) : group_(group) {}

    // A new `admin NAME` subcommand; add its own options to the returned app.
    CLI::App* add(const std::string& name, const std::string& description, Action action) {
        CLI::App* sub = group_.add_subcommand(name, description);
        sub->fallthrough();  // `admin X ... --data-dir D` as well as `--data-dir D admin X ...`
        actions_.emplace_back(sub, std::move(action));
        return sub;
    }
    // The action of the subcommand given on the command line, if any.
    const Action* chosen() const {
        for (const auto& [sub, action] : actions_)
            if (sub->parsed()) return &action;
        return nullptr;
    }
    bool any() const { return !actions_.empty(); }

private:
    CLI::App& group_;
    std::vector<std::pair<CLI::App*, Action>> actions_;
};

}  // namespace hs::server
