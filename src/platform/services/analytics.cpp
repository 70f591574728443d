/*
 * Writes each event to the log and as a JSON line to a file opened once for appending.
 */
#include "platform/services/analytics.hpp"

#include <nlohmann/json.hpp>

#include <chrono>

#include "platform/log.hpp"

namespace hs {

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    // An error here is ignored because the open below then fails too, and the first event reports
    // it.
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    out_.open(file_, std::ios::app);
}

void JsonLinesAnalytics::customEvent(const std::string& name,
                                     const std::map<std::string, std::string>& parameters) {
    log::info("Analytics event " + name);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    nlohmann::json line = {{"time", millis}, {"event", name}, {"parameters", parameters}};
    // A full disk must not stop the game; say so once.
    if (out_ && (out_ << line.dump() << '\n').flush()) return;
    // Nothing clears the stream's error state, so after one failure later events reach the log but
    // not the file.
    if (!reportedFailure_) log::error("Analytics events cannot be written to " + file_.string());
    reportedFailure_ = true;
}

}  // namespace hs
