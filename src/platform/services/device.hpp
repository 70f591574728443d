#pragma once
// What the game asks of the device: quit, open an address, share a text, toasts, vibration
// and the device's and app's identity.
#include <filesystem>
#include <functional>
#include <string>

namespace hs {

class Device {
public:
    virtual ~Device() = default;
    virtual void quit() = 0;
    // Opens a web or store address with the system's opener. Only http and https addresses
    // are opened; anything else is refused with a log line.
    virtual void openUrl(const std::string& url) = 0;
    virtual void share(const std::string& subject, const std::string& text) = 0;
    // A long on-screen message, about 3.5 s.
    virtual void toast(const std::string& text) = 0;
    virtual void vibrate() = 0;
    virtual std::string uniqueId() = 0;
    virtual std::string appVersion() = 0;
    virtual std::string packageId() = 0;
};

// True for http:// and https:// addresses with a host, the only ones the game opens.
bool isWebAddress(const std::string& url);

// The desktop: addresses open with xdg-open (in windowed runs), shares go to the clipboard,
// toasts are drawn over every scene. Every action is logged; headless runs only log.
class DesktopDevice final : public Device {
public:
    struct Settings {
        bool headless = true;
        std::filesystem::path dataDir;  // keeps the generated device id
        std::string appVersion;
        std::string packageId;
        float toastSeconds = 3.5f;
    };
    explicit DesktopDevice(Settings settings);

    // The windowed backend puts text on the clipboard through this.
    std::function<void(const std::string&)> clipboardWriter;

    void quit() override;
    void openUrl(const std::string& url) override;
    void share(const std::string& subject, const std::string& text) override;
    void toast(const std::string& text) override;
    void vibrate() override;
    std::string uniqueId() override;
    std::string appVersion() override { return settings_.appVersion; }
    std::string packageId() override { return settings_.packageId; }

private:
    Settings settings_;
    std::string uniqueId_;
};

}  // namespace hs
