/*
 * Checks the texts of a new account, hashes its password and stores it under a random id.
 * createAccount runs the three checks first, so bad input costs no hashing, and leaves the test
 * for a taken name or id to the store, whose answer decides between success, failure and another
 * try.
 */
#include "server/accounts/new_account.hpp"

#include <algorithm>
#include <cctype>

#include "server/http/percent.hpp"

namespace hs::server {

namespace {

// Ids look like the social network's: fifteen digits, the first never 0.
constexpr std::size_t kIdDigits = 15;

}  // namespace

std::string userNameProblem(const std::string& name) {
    bool allowed = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
    if (name.size() < 3 || name.size() > 32 || !allowed)
        return "A user name is 3 to 32 letters, digits, dots, dashes or underscores.";
    return "";
}

// The limit counts bytes, so 32 two-byte letters fill it. Bytes from 0x80 up pass the control test
// and are left to validUtf8.
std::string displayNameProblem(const std::string& name) {
    bool control = std::any_of(name.begin(), name.end(),
                               [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (name.empty() || name.size() > 64 || control || !validUtf8(name))
        return "A display name is 1 to 64 bytes of text.";
    return "";
}

std::string passwordProblem(const std::string& password) {
    if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes)
        return "A password is " + std::to_string(kMinPasswordBytes) + " to " +
               std::to_string(kMaxPasswordBytes) + " characters long.";
    return "";
}

// Must match the ids createAccount draws; it does not tell whether the account exists.
bool looksLikeAccountId(const std::string& text) {
    return text.size() == kIdDigits && text[0] != '0' &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::optional<Account> createAccount(AccountStore& store, const PasswordCost& cost,
                                     const std::string& userName, const std::string& displayName,
                                     const std::string& password, std::string& error,
                                     bool* nameTaken) {
    // The first problem in this order is the one reported.
    for (const std::string& problem :
         {userNameProblem(userName), displayNameProblem(displayName), passwordProblem(password)})
        if (!problem.empty()) {
            error = problem;
            return std::nullopt;
        }
    // Hashing is slow, so it happens once, outside the loop; a retry changes only the id.
    Account account{"", userName, displayName, hashPassword(password, cost)};
    // A clash of random ids is rare; a few tries make it vanishingly so.
    for (int attempt = 0; attempt < 8; ++attempt) {
        account.id = randomText("123456789", 1) + randomText("0123456789", kIdDigits - 1);
        switch (store.create(account)) {
            case AccountStore::Created::Ok:
                return account;
            case AccountStore::Created::NameTaken:
                // Other outcomes leave the flag untouched, so the caller must start it at false.
                if (nameTaken) *nameTaken = true;
                error = "The user name " + userName + " is taken.";
                return std::nullopt;
            case AccountStore::Created::IdTaken:
                // Leaves the switch, not the loop, so the next turn draws a new id.
                break;
        }
    }
    error = "no free account id was found; try again";
    return std::nullopt;
}

}  // namespace hs::server
