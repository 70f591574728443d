#pragma once
// The signed-in session's ID token, handed from the authentication client to the database
// client. Read and replaced from any thread; listeners run on the thread that replaced it,
// and removing one waits until it is no longer running.
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace hs {

class IdTokenStore {
public:
    void set(const std::string& token) {
        {
            std::lock_guard lock(mutex_);
            if (token == token_) return;
            token_ = token;
        }
        std::lock_guard lock(listenersMutex_);
        for (auto& [id, listener] : listeners_) listener();
    }
    std::string get() const {
        std::lock_guard lock(mutex_);
        return token_;
    }
    int addListener(std::function<void()> listener) {
        std::lock_guard lock(listenersMutex_);
        listeners_[nextId_] = std::move(listener);
        return nextId_++;
    }
    void removeListener(int id) {
        std::lock_guard lock(listenersMutex_);
        listeners_.erase(id);
    }

private:
    mutable std::mutex mutex_;
    std::string token_;  // "" while nobody is signed in
    std::mutex listenersMutex_;
    std::map<int, std::function<void()>> listeners_;
    int nextId_ = 1;
};

}  // namespace hs
