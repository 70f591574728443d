// The layer rules of the source tree, checked over every #include:
//   - src/platform/ (the engine layer) includes only itself and src/protocol/, and names none
//     of the game's animation parameters or objects;
//   - only src/app/ (and the backend itself) includes src/platform/desktop/;
//   - src/protocol/ includes only itself; server/ only itself and src/protocol/, and nothing
//     under src/ includes server/;
//   - the game names a saved-state key only in its table (match/saved_keys.hpp), never as a
//     literal passed to the store;
//   - the game's subsystems include each other without a cycle. The headers of the match
//     controller, the saved keys and the connection manager are shared: other subsystems read
//     that state through them while those subsystems build on the others, so each counts apart
//     from its folder and must include nothing of another game folder itself.
// Includes are read in both forms, "..." and <...>; a path names its layer from the top
// ("platform/..."), never through "src/" or "..". The compiler enforces the same edges
// (cmake/Layers.cmake gives each library only the include folders of the layers it may see);
// this check adds what it cannot see and names the rule that a breach breaks.
// Usage: layer_check ROOT (the checkout). Prints each breach and exits 1, or exits 0.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kGameFolders = {"ads",   "app",    "bot",    "characters", "frontend",
                                            "match", "online", "scenes", "social",     "web"};

const std::set<std::string> kSharedHeaders = {"match/game_manager.hpp", "match/saved_keys.hpp",
                                              "online/connect_and_join_random.hpp"};

// Names the engine layer must not know: the game hands it effect kinds, pose tables and clip
// names instead.
const std::regex kGameWords(
    R"re("(WaterSplash|walking|crouch|win|WinMale|lose)"|\b(Boy|Girl)(Emo|_)?\w*\b)re");

// The folders an include of the project can start with.
const std::set<std::string> kProjectFolders = {
    "ads",      "app",      "bot",    "characters", "frontend", "match", "online",
    "platform", "protocol", "scenes", "server",     "social",   "src",   "web"};

struct Source {
    std::string path;                                   // from the root, '/' separated
    std::vector<std::pair<int, std::string>> includes;  // line, included path
    std::vector<std::pair<int, std::string>> lines;
};

Source read(const fs::path& root, const fs::path& file) {
    Source s;
    s.path = fs::relative(file, root).generic_string();
    std::ifstream in(file);
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::regex angled(R"re(^\s*#\s*include\s*<([^>]+)>)re");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (std::regex_search(line, m, quoted)) s.includes.push_back({n, m[1].str()});
        // <...> is for libraries, but the compiler finds the project's headers that way too.
        if (std::regex_search(line, m, angled) && m[1].str().find('/') != std::string::npos &&
            kProjectFolders.count(m[1].str().substr(0, m[1].str().find('/'))))
            s.includes.push_back({n, m[1].str()});
        s.lines.push_back({n, line});
    }
    return s;
}

std::string top(const std::string& includePath) {
    return includePath.substr(0, includePath.find('/'));
}

// The folder under src/ a file belongs to ("platform", "match", ...), or "" outside src/.
std::string srcFolder(const std::string& path) {
    if (path.rfind("src/", 0) != 0) return "";
    std::string rest = path.substr(4);
    auto slash = rest.find('/');
    return slash == std::string::npos ? "" : rest.substr(0, slash);
}

class Checker {
public:
    explicit Checker(fs::path root) : root_(std::move(root)) {}

    int run() {
        for (const char* dir : {"src", "server"}) {
            if (!fs::exists(root_ / dir)) continue;
            for (const auto& e : fs::recursive_directory_iterator(root_ / dir)) {
                const std::string ext = e.path().extension().string();
                if (e.is_regular_file() && (ext == ".cpp" || ext == ".hpp" || ext == ".h"))
                    sources_.push_back(read(root_, e.path()));
            }
        }
        std::sort(sources_.begin(), sources_.end(),
                  [](const Source& a, const Source& b) { return a.path < b.path; });
        for (const Source& s : sources_) sharedHeader(s);
        for (const Source& s : sources_) rules(s);
        cycles();
        if (breaches_ == 0) std::cout << "layer rules hold over " << sources_.size() << " files\n";
        return breaches_ == 0 ? 0 : 1;
    }

private:
    void breach(const std::string& where, const std::string& what) {
        std::cout << where << ": " << what << "\n";
        ++breaches_;
    }

    void sharedHeader(const Source& s) {
        if (s.path.rfind("src/", 0) != 0 || !kSharedHeaders.count(s.path.substr(4))) return;
        for (const auto& [line, inc] : s.includes)
            if (kGameFolders.count(top(inc)) && top(inc) != top(s.path.substr(4)))
                breach(s.path + ":" + std::to_string(line),
                       "a shared header includes \"" + inc + "\" of the game");
    }

    void rules(const Source& s) {
        const std::string folder = srcFolder(s.path);
        const bool inServer = s.path.rfind("server/", 0) == 0;
        for (const auto& [line, inc] : s.includes) {
            const std::string where = s.path + ":" + std::to_string(line);
            const std::string to = top(inc);
            if (to == "src" || inc.find("..") != std::string::npos)
                breach(where, "\"" + inc + "\" names its layer through the tree; write " +
                                  "it from the layer's folder (\"platform/...\")");
            if (folder == "platform" && to != "platform" && to != "protocol" &&
                inc.find('/') != std::string::npos)
                breach(where, "the engine layer includes \"" + inc + "\"");
            if (inc.rfind("platform/desktop/", 0) == 0 && folder != "app" &&
                s.path.rfind("src/platform/desktop/", 0) != 0)
                breach(where, "only src/app/ may include the windowed backend (\"" + inc + "\")");
            if (folder == "protocol" && to != "protocol" && inc.find('/') != std::string::npos)
                breach(where, "the wire format includes \"" + inc + "\"");
            if (inServer && (to == "platform" || kGameFolders.count(to)))
                breach(where, "the server includes \"" + inc + "\"");
            if (s.path.rfind("src/", 0) == 0 && to == "server")
                breach(where, "the game includes the server's \"" + inc + "\"");
            if (kGameFolders.count(folder) && kGameFolders.count(to) && to != folder)
                edges_[node(s.path.substr(4))].insert({node(inc), where});
        }
        static const std::regex literalKey(
            R"re(\.(getInt|setInt|addInt|getString|setString|hasKey)\(\s*")re");
        if (kGameFolders.count(folder))
            for (const auto& [line, text] : s.lines)
                if (std::regex_search(text, literalKey))
                    breach(s.path + ":" + std::to_string(line),
                           "a saved-state key spelled out; use the table in match/saved_keys.hpp");
        if (folder == "platform")
            for (const auto& [line, text] : s.lines) {
                std::smatch m;
                if (std::regex_search(text, m, kGameWords))
                    breach(s.path + ":" + std::to_string(line),
                           "the engine layer names the game's " + m[0].str());
            }
    }

    std::string node(const std::string& pathInSrc) const {
        return kSharedHeaders.count(pathInSrc) ? pathInSrc : top(pathInSrc);
    }

    // Depth-first search over the subsystem graph; each cycle is reported once, with the
    // include that closes it.
    void cycles() {
        std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
        std::vector<std::string> path;
        std::set<std::set<std::string>> reported;
        std::function<void(const std::string&)> visit = [&](const std::string& n) {
            state[n] = 1;
            path.push_back(n);
            for (const auto& [to, where] : edges_[n]) {
                if (state[to] == 1) {
                    auto from = std::find(path.begin(), path.end(), to);
                    std::set<std::string> members(from, path.end());
                    if (reported.insert(members).second) {
                        std::string ring;
                        for (auto it = from; it != path.end(); ++it) ring += *it + " -> ";
                        breach(where, "include cycle " + ring + to);
                    }
                } else if (state[to] == 0) {
                    visit(to);
                }
            }
            path.pop_back();
            state[n] = 2;
        };
        for (const auto& [n, out] : edges_)
            if (state[n] == 0) visit(n);
    }

    fs::path root_;
    std::vector<Source> sources_;
    // node -> (node it includes, the first include that makes the edge)
    std::map<std::string, std::map<std::string, std::string>> edges_;
    int breaches_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::cout << "usage: layer_check ROOT\nChecks the include rules between the layers of "
                     "the source tree under ROOT (src/ and server/).\n";
        return argc == 2 ? 0 : 2;
    }
    if (!fs::is_directory(fs::path(argv[1]) / "src")) {
        std::cerr << argv[1] << ": no src/ folder here\n";
        return 2;
    }
    return Checker(argv[1]).run();
}
