#pragma once
// The remote-call names clients may send, read from a data file: one name a line, '#' starts
// a comment line, blank lines are skipped.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace hs::server::relay {

class AllowList {
public:
    AllowList() = default;
    explicit AllowList(std::set<std::string, std::less<>> names) : names_(std::move(names)) {}

    // Nothing when the file cannot be read or holds a malformed name; `error` says which line.
    static std::optional<AllowList> load(const std::filesystem::path& file, std::string& error);

    bool allows(std::string_view method) const { return names_.contains(method); }
    std::size_t size() const { return names_.size(); }

private:
    std::set<std::string, std::less<>> names_;
};

}  // namespace hs::server::relay
