#pragma once
// Counters, gauges and histograms rendered in the Prometheus text format. Services register
// what they count; values are updated lock-free on the hot path once obtained.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hs::server {

using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
public:
    void add(double amount = 1);
    double value() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<double> value_{0};
};

class Histogram {
public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double value);

    const std::vector<double>& bounds() const { return bounds_; }
    // Cumulative counts per bound, then the total count.
    std::vector<std::uint64_t> cumulative() const;
    double sum() const { return sum_.load(std::memory_order_relaxed); }

private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;  // one per bound, plus +Inf
    std::atomic<double> sum_{0};
};

class Metrics {
public:
    // Put before every name but those of the standard process_* series.
    static constexpr const char* kPrefix = "hideandseek_";

    // Stable references: families and series live as long as the registry.
    Counter& counter(const std::string& name, const std::string& help, const Labels& labels = {});
    Histogram& histogram(const std::string& name, const std::string& help, const Labels& labels,
                         const std::vector<double>& bounds);
    // Sampled at every scrape: a value that goes up and down, or a running total kept
    // elsewhere.
    void gauge(const std::string& name, const std::string& help, std::function<double()> read,
               const Labels& labels = {});
    void counterFrom(const std::string& name, const std::string& help, std::function<double()> read,
                     const Labels& labels = {});

    std::string render() const;

    // Request latency buckets in seconds, from 100 us to 10 s.
    static const std::vector<double>& latencyBounds();

private:
    struct Family {
        std::string type;
        std::string help;
        std::map<std::string, std::unique_ptr<Counter>> counters;
        std::map<std::string, std::unique_ptr<Histogram>> histograms;
        std::map<std::string, std::function<double()>> sampled;
    };
    Family& family(const std::string& name, const std::string& type, const std::string& help);

    mutable std::mutex mutex_;
    std::map<std::string, Family> families_;
};

// The registry of the whole server process, which GET /metrics renders.
Metrics& serverMetrics();

}  // namespace hs::server
