#pragma once
// Named custom events ("GameStart", "PlayOffline", ...).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace hs {

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void customEvent(const std::string& name,
                             const std::map<std::string, std::string>& parameters = {}) = 0;
};

// Appends each event as one JSON line {"time", "event", "parameters"} to a file and logs it.
// The file stays under `maxBytes`: when full it becomes FILE.1 (the one before is dropped) and
// a new one begins, so a game played for years keeps at most twice that on disk.
class JsonLinesAnalytics final : public Analytics {
public:
    static constexpr std::uintmax_t kMaxBytes = 1u << 20;
    explicit JsonLinesAnalytics(std::filesystem::path file, std::uintmax_t maxBytes = kMaxBytes);
    void customEvent(const std::string& name,
                     const std::map<std::string, std::string>& parameters = {}) override;
    const std::filesystem::path& file() const { return file_; }

private:
    void startAnew();

    std::filesystem::path file_;
    std::uintmax_t maxBytes_;
    std::uintmax_t size_ = 0;
    std::ofstream out_;
    bool reportedFailure_ = false;
};

}  // namespace hs
