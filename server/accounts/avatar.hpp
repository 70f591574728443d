#pragma once
// The generated picture of an account: a symmetric pattern of squares in a colour, both drawn
// from a hash of the account id, so each player keeps one picture and players differ.
#include <string>
#include <string_view>

namespace hs::server {

inline constexpr int kAvatarPixels = 128;

// A kAvatarPixels-square PNG.
std::string avatarPng(std::string_view accountId);

}  // namespace hs::server
