#include "web/version_manager.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/services/services.hpp"
#include "web/web_settings.hpp"

namespace hs {

namespace {

constexpr std::size_t kMaxReplyBytes = 4096;

// One part as a decimal integer with optional sign and surrounding white space.
bool readPart(std::string_view part, long long& value) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!part.empty() && space(part.front())) part.remove_prefix(1);
    while (!part.empty() && space(part.back())) part.remove_suffix(1);
    // from_chars takes a minus sign but no plus, so a plus is stripped here; "+-5" is refused
    // below.
    bool plus = !part.empty() && part.front() == '+';
    if (plus) part.remove_prefix(1);
    if (part.empty() || (plus && part.front() == '-')) return false;
    int parsed = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parsed);
    // Refuses values outside the range of int and trailing text, such as the "b" in "3b".
    if (ec != std::errc() || end != part.data() + part.size()) return false;
    value = parsed;
    return true;
}

}  // namespace

// The failed flag is set here but not cleared, so the caller starts it at false. An empty text
// counts as one empty part: it gives 0 and sets failed.
int VersionManager::versionNumber(const std::string& text, bool& failed) {
    long long number = 0;
    std::size_t from = 0;
    while (true) {
        std::size_t dot = text.find('.', from);
        std::string_view part(text.data() + from,
                              (dot == std::string::npos ? text.size() : dot) - from);
        long long value = 0;
        // Clamping at each step keeps the result within int: "2147483647.5" gives 21474836475,
        // which is cut to 2147483647.
        if (readPart(part, value))
            number = std::clamp(number * 10 + value, static_cast<long long>(INT_MIN),
                                static_cast<long long>(INT_MAX));
        else
            failed = true;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    return static_cast<int>(number);
}

VersionManager& VersionManager::Instance() {
    if (!_instance)
        Engine::current().activeScene().create("VersionManager").addComponent<VersionManager>();
    // Relies on addComponent having run awake, whose keep sets _instance.
    return *_instance;
}

VersionManager::VersionManager() : serverAddress(webSettings().versionServer) {}

void VersionManager::keep() {
    dontDestroyOnLoad(gameObject());
    _instance = this;
}

void VersionManager::awake() {
    keep();
}

void VersionManager::start() {
    startSequence(CheckVersion());
}

Sequence VersionManager::CheckVersion() {
    while (true) {
        keep();
        installedVersionString = Services::device().appVersion();
        installedVersion = versionNumber(installedVersionString, parsingFailed);
        log::info("Installed Version: " + std::to_string(installedVersion));
        HttpOptions options;
        options.maxBodyBytes = kMaxReplyBytes;
        auto request = Services::http().get(serverAddress + "/get_version.php?package=" +
                                                encodeSegment(Services::device().packageId()),
                                            {}, options);
        co_await request;
        const HttpResponse& reply = request->response();
        if (!reply.ok()) {
            log::error("ERROR: " + reply.error);
            co_await WaitForWallSeconds{kRetrySeconds};
            continue;
        }
        if (reply.body.size() >= 2) {
            onlineVersionString = reply.body;
            onlineVersion = versionNumber(onlineVersionString, parsingFailed);
            onlineVersionFetched = true;
        }
        log::info("Online Version: " + std::to_string(onlineVersion));
        co_return;
    }
}

}  // namespace hs
