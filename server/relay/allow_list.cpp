/*
 * Reads the names into a set, all or nothing: an unreadable file or the first malformed line ends
 * the load with an error, so a caller never gets part of a list.
 */
#include "server/relay/allow_list.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "protocol/messages.hpp"

namespace hs::server::relay {

std::optional<AllowList> AllowList::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file.string() + ": cannot read the remote-call allow-list";
        return std::nullopt;
    }
    std::set<std::string, std::less<>> names;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Also drops the carriage return of files with Windows line ends. Leading spaces stay, and
        // such a name is refused below. The cast is needed because isspace is undefined for
        // negative values.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        bool plain = std::all_of(line.begin(), line.end(),
                                 [](unsigned char c) { return std::isalnum(c) || c == '_'; });
        if (!plain || line.size() > protocol::kMaxMethodBytes) {
            error = file.string() + ":" + std::to_string(number) + ": \"" + line +
                    "\" is not a remote-call name (letters, digits and _, at most " +
                    std::to_string(protocol::kMaxMethodBytes) + ")";
            return std::nullopt;
        }
        names.insert(line);
    }
    return AllowList(std::move(names));
}

}  // namespace hs::server::relay
