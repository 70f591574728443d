#pragma once
// Named custom events ("GameStart", "PlayOffline", ...).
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
class JsonLinesAnalytics final : public Analytics {
public:
    explicit JsonLinesAnalytics(std::filesystem::path file);
    void customEvent(const std::string& name,
                     const std::map<std::string, std::string>& parameters = {}) override;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::ofstream out_;
    bool reportedFailure_ = false;
};

}  // namespace hs
