#include "platform/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace hs::log {
namespace {

// Always among the logger's sinks, and switched on and off under its own lock: a logger's
// sinks must not change while another thread may be logging through them.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    void capture(bool on) {
        std::lock_guard lock(mutex_);
        capturing_ = on;
        lines_.clear();
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!capturing_) return;
        std::string level = msg.level == spdlog::level::err ? "error" : "info";
        lines_.push_back(level + ": " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    bool capturing_ = false;
    std::vector<std::string> lines_;
};

struct State {
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<CaptureSink> capture = std::make_shared<CaptureSink>();
    std::set<std::string, std::less<>> onceKeys;
    std::mutex onceMutex;

    State() {
        // Logs go to stderr so stdout stays free for the automation output (JSON lines).
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        console->set_pattern("%^[%l]%$ %v");
        logger = std::make_shared<spdlog::logger>("hideandseek",
                                                  spdlog::sinks_init_list{console, capture});
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::err);
    }
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void info(std::string_view text) {
    // Passed as a lone argument, the text is not parsed as a format string, so braces in it
    // survive.
    state().logger->info(text);
}
void error(std::string_view text) {
    state().logger->error(text);
}

void errorOnce(std::string_view key, std::string_view text) {
    auto& s = state();
    {
        std::lock_guard lock(s.onceMutex);
        // The key alone decides: a different text under a seen key is dropped. The lock covers
        // just this set and is released before logging.
        if (!s.onceKeys.emplace(key).second) return;
    }
    error(text);
}

namespace {
// Length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8Sequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // 0xc0 and 0xc1 could start only overlong forms, and 0xf5 upwards would pass U+10FFFF, so they
    // give 0, as does a stray continuation byte.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xc2 && lead < 0xe0 ? 2
                               : lead >= 0xe0 && lead < 0xf0 ? 3
                               : lead >= 0xf0 && lead < 0xf5 ? 4
                                                             : 0;
    if (length == 0 || length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
    return length;
}
}  // namespace

std::string excerpt(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t shown = 0, at = 0;
    // The limit counts source characters, not output length: an escaped byte counts as one though
    // it prints as four. With limit 2, the four bytes of "a", a newline and a two-byte letter
    // become "a\x0a... (4 bytes)".
    for (; at < text.size() && shown < limit; ++shown) {
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8Sequence(text.substr(at));
        if (length > 1 || (length == 1 && c >= 0x20 && c != 0x7f && c != '\\')) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        // A literal backslash is doubled so that it cannot be mistaken for the start of an escape.
        out += c == '\\' ? std::string("\\\\") : std::string{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        ++at;
    }
    if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

void setLevel(std::string_view level) {
    // The console is the front sink because State installs it first and Capture appends behind it.
    auto& sink = state().logger->sinks().front();
    if (level == "error")
        sink->set_level(spdlog::level::err);
    else if (level == "off")
        sink->set_level(spdlog::level::off);
    else
        sink->set_level(spdlog::level::info);
}

Capture::Capture() {
    auto& s = state();
    s.capture->capture(true);
    std::lock_guard lock(s.onceMutex);
    s.onceKeys.clear();
}

Capture::~Capture() {
    state().capture->capture(false);
}

std::vector<std::string> Capture::lines() const {
    return state().capture->snapshot();
}

bool Capture::contains(std::string_view fragment) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

}  // namespace hs::log
