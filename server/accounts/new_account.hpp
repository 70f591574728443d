#pragma once
// Making an account, the same way for sign-up from the game and for the admin command.
#include <optional>
#include <string>

#include "server/accounts/account_store.hpp"
#include "server/accounts/credentials.hpp"

namespace hs::server {

// Each returns "" when the text is acceptable, else a message for the person who typed it.
std::string userNameProblem(const std::string& name);     // 3 to 32 of A-Z a-z 0-9 . _ -
std::string displayNameProblem(const std::string& name);  // 1 to 64 bytes of text
std::string passwordProblem(const std::string& password);

// Whether text is an account id: the form every id has, so it can be refused unseen.
bool looksLikeAccountId(const std::string& text);

// Checks the three texts and stores a new account with a fresh random id. Blocking (it hashes
// the password). nullopt with `error` set; `nameTaken` tells that case apart.
std::optional<Account> createAccount(AccountStore& store, const PasswordCost& cost,
                                     const std::string& userName, const std::string& displayName,
                                     const std::string& password, std::string& error,
                                     bool* nameTaken = nullptr);

}  // namespace hs::server
