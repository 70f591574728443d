#pragma once
// The cloud services' check of their local set-up before first use (the server is never asked:
// a server that is down is met later, request by request). The completion runs on the main
// thread.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/main_thread.hpp"

namespace hs {

struct DependencyCheck {
    enum class Status { Available, Unavailable, Cancelled };
    Status status = Status::Available;
    std::string error;  // why unavailable
};

class CloudSetup {
public:
    virtual ~CloudSetup() = default;
    virtual void checkDependencies(std::function<void(const DependencyCheck&)> onDone) = 0;
};

// Checks that the server address is an http:// address with a host and that the data
// directory, where the session is kept, can be written.
class LocalCloudSetup final : public CloudSetup {
public:
    LocalCloudSetup(std::string serverUrl, std::filesystem::path dataDir)
        : serverUrl_(std::move(serverUrl)), dataDir_(std::move(dataDir)) {}
    void checkDependencies(std::function<void(const DependencyCheck&)> onDone) override;

    static DependencyCheck check(const std::string& serverUrl,
                                 const std::filesystem::path& dataDir);

private:
    std::string serverUrl_;
    std::filesystem::path dataDir_;
    MainThreadGuard guard_;
};

// For tests: answers with `outcome`.
class ScriptedCloudSetup final : public CloudSetup {
public:
    DependencyCheck outcome;
    int checks = 0;
    void checkDependencies(std::function<void(const DependencyCheck&)> onDone) override {
        ++checks;
        guard_.post([this, onDone] {
            if (onDone) onDone(outcome);
        });
    }

private:
    MainThreadGuard guard_;
};

}  // namespace hs
