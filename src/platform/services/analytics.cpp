#include "platform/services/analytics.hpp"

#include <nlohmann/json.hpp>

#include <chrono>

#include "platform/log.hpp"

namespace hs {

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file, std::uintmax_t maxBytes)
    : file_(std::move(file)), maxBytes_(maxBytes) {
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    const auto size = std::filesystem::file_size(file_, ec);
    size_ = ec ? 0 : size;
    out_.open(file_, std::ios::app);
}

void JsonLinesAnalytics::startAnew() {
    out_.close();
    std::error_code ec;
    std::filesystem::rename(file_, file_.string() + ".1", ec);
    out_.clear();
    out_.open(file_, std::ios::trunc);
    size_ = 0;
}

void JsonLinesAnalytics::customEvent(const std::string& name,
                                     const std::map<std::string, std::string>& parameters) {
    log::info("Analytics event " + name);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    // Parameters may carry text that is not UTF-8 (a typed name): it is written replaced.
    const std::string line =
        nlohmann::json{{"time", millis}, {"event", name}, {"parameters", parameters}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    if (size_ > 0 && size_ + line.size() > maxBytes_) startAnew();
    // A full disk must not stop the game; say so once.
    if (out_ && (out_ << line).flush()) {
        size_ += line.size();
        return;
    }
    if (!reportedFailure_) log::error("Analytics events cannot be written to " + file_.string());
    reportedFailure_ = true;
}

}  // namespace hs
