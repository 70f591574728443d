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
    // Whether the online services can be reached now. A device that cannot tell says yes, and
    // the request itself then reports what went wrong.
    virtual bool networkReachable() { return true; }
};

// True for http:// and https:// addresses with a host, the only ones the game opens.
bool isWebAddress(const std::string& url);

// A TCP connection to "host:port" opens within the timeout (and is closed at once).
bool canConnect(const std::string& hostAndPort, double timeoutSeconds);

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
        // "host:port" of the back end; reachability is a short connection attempt to it.
        // Empty: always reachable.
        std::string reachabilityAddress;
        double reachabilityTimeoutSeconds = 0.5;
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
    bool networkReachable() override;

private:
    Settings settings_;
    std::string uniqueId_;
};

}  // namespace hs
