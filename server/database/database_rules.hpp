#pragma once
// Who may write where: a signed-in player writes anything below its own record
// ("users/<own id>/..."), and a friend of that player only the challenge slot's three values,
// naming itself as the sender. Any signed-in player may read.
#include <string>
#include <string_view>

#include "server/database/caller.hpp"

namespace hs::server {

struct WriteRule {
    enum class Verdict { Allow, Deny, IfFriends };
    Verdict verdict = Verdict::Deny;
    std::string owner;   // IfFriends: the record's owner, to ask the directory about
    std::string reason;  // Deny: what the writer is told
};

// `path` is a valid database path.
WriteRule writeRule(const Caller& caller, std::string_view path, std::string_view value);

}  // namespace hs::server
