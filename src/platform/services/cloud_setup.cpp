#include "platform/services/cloud_setup.hpp"

#include <unistd.h>

#include "platform/services/web_address.hpp"

namespace hs {

DependencyCheck LocalCloudSetup::check(const std::string& serverUrl,
                                       const std::filesystem::path& dataDir) {
    DependencyCheck result;
    if (!parseWebAddress(serverUrl)) {
        result.status = DependencyCheck::Status::Unavailable;
        result.error =
            "the cloud server address \"" + serverUrl + "\" is not an http:// or https:// address";
        return result;
    }
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec || ::access(dataDir.c_str(), W_OK) != 0) {
        result.status = DependencyCheck::Status::Unavailable;
        result.error = "the data directory " + dataDir.string() + " cannot be written";
    }
    return result;
}

void LocalCloudSetup::checkDependencies(std::function<void(const DependencyCheck&)> onDone) {
    DependencyCheck result = check(serverUrl_, dataDir_);
    // The check has already run on the calling thread; just the answer is posted, with its own
    // copy of the result.
    guard_.post([onDone, result] {
        if (onDone) onDone(result);
    });
}

}  // namespace hs
