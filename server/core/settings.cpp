#include "server/core/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace hs::server {

std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hideandseek-server";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" /
           "hideandseek-server";
}

namespace {

std::mutex knownMutex;
// section -> key -> its type, default and range
using Sections = std::map<std::string, std::map<std::string, std::string>, std::less<>>;
Sections& known() {
    static Sections sections;
    return sections;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The nearest of `names` to `name` when it is near enough to be a typo of it.
template <typename Names, typename NameOf>
std::string nearest(std::string_view name, const Names& names, NameOf nameOf) {
    std::string best;
    std::size_t bestDistance = std::max<std::size_t>(2, name.size() / 3) + 1;
    for (const auto& item : names) {
        const std::string& candidate = nameOf(item);
        if (std::size_t d = editDistance(name, candidate); d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

void KnownSettings::note(std::string_view section, std::string_view key, std::string about) {
    std::lock_guard lock(knownMutex);
    known()[std::string(section)].try_emplace(std::string(key), std::move(about));
}

std::string KnownSettings::list() {
    std::lock_guard lock(knownMutex);
    std::string out;
    for (const auto& [section, keys] : known())
        for (const auto& [key, about] : keys)
            out += "[" + section + "] " + key + (about.empty() ? "" : ": " + about) + "\n";
    return out;
}

std::string KnownSettings::unknownIn(const toml::table& config) {
    std::lock_guard lock(knownMutex);
    const auto& sections = known();
    for (const auto& [sectionName, node] : config) {
        const std::string section(sectionName.str());
        const toml::table* table = node.as_table();
        if (!table) {
            std::string error = "\"" + section + "\" is outside any section";
            for (const auto& [name, keys] : sections)
                if (keys.contains(section))
                    return error + ": did you mean it under [" + name + "]?";
            return error;
        }
        auto found = sections.find(section);
        if (found == sections.end()) {
            std::string near = nearest(section, sections, [](const auto& s) { return s.first; });
            return "unknown section [" + section + "]" +
                   (near.empty() ? "" : ": did you mean [" + near + "]?");
        }
        const auto& keys = found->second;
        if (keys.contains("*")) continue;
        for (const auto& [keyName, value] : *table) {
            const std::string key(keyName.str());
            if (keys.contains(key)) continue;
            std::string near = nearest(key, keys, [](const auto& k) { return k.first; });
            return "unknown setting [" + section + "] " + key +
                   (near.empty() ? "" : ": did you mean " + near + "?");
        }
    }
    return "";
}

}  // namespace hs::server
