/*
 * Decides on a write from the path's keys and the caller's id alone, without asking the directory.
 * Where friendship matters it returns IfFriends with the owner, and the caller of writeRule
 * settles it.
 */
#include "server/database/database_rules.hpp"

#include "server/database/db_path.hpp"

namespace hs::server {

namespace {

WriteRule deny(std::string reason) {
    return {WriteRule::Verdict::Deny, {}, std::move(reason)};
}

}  // namespace

WriteRule writeRule(const Caller& caller, std::string_view path, std::string_view value) {
    auto keys = dbKeys(path);
    // Three keys are the minimum, so "users/42" can't be replaced as a whole, even by its owner.
    if (keys.size() < 3 || keys[0] != "users") return deny("writes go below users/<your id>/");
    if (keys[1] == caller.socialId) return {WriteRule::Verdict::Allow, {}, {}};
    bool slot =
        keys.size() == 4 && keys[2] == "ChallengeData" &&
        (keys[3] == "ChallengeStatus" || keys[3] == "SenderID" || keys[3] == "ServerConfig");
    if (!slot) return deny("only the record's owner writes here");
    // Checked before friendship, so a friend can't name someone else as the challenger.
    if (keys[3] == "SenderID" && value != caller.socialId)
        return deny("a challenge's SenderID must be the writer's own id");
    return {WriteRule::Verdict::IfFriends, std::string(keys[1]), {}};
}

}  // namespace hs::server
