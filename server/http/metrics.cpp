#include "server/http/metrics.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace hs::server {

namespace {

void atomicAdd(std::atomic<double>& target, double amount) {
    double old = target.load(std::memory_order_relaxed);
    // A failed exchange loads the current value into `old`, so the sum is worked out afresh and no
    // concurrent addition is lost. The weak form may also fail for no reason, which the loop
    // absorbs.
    while (!target.compare_exchange_weak(old, old + amount, std::memory_order_relaxed)) {
    }
}

std::string escapeLabel(const std::string& value) {
    std::string out;
    for (char c : value) {
        // Backslash, quote and newline would break the quoted label: a"b becomes a\"b, and a
        // newline becomes a backslash and an n.
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// "{a="1",b="2"}", or empty without labels.
std::string labelText(const Labels& labels) {
    if (labels.empty()) return {};
    std::string out = "{";
    // The labels keep the caller's order, and the result is the series key, so the same labels in
    // another order make a second series.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i) out += ',';
        out += labels[i].first + "=\"" + escapeLabel(labels[i].second) + "\"";
    }
    return out + "}";
}

std::string number(double v) {
    return fmt::format("{}", v);
}

// Inserts one more label into an already rendered label set.
std::string withLabel(const std::string& labels, const std::string& extra) {
    if (labels.empty()) return "{" + extra + "}";
    // Drops the closing brace and adds it again: {route="/a"} with le="0.1" gives
    // {route="/a",le="0.1"}.
    return labels.substr(0, labels.size() - 1) + "," + extra + "}";
}

}  // namespace

void Counter::add(double amount) {
    atomicAdd(value_, amount);
}

// `bounds_` is declared before `counts_`, whose size depends on it. The bounds must be in
// ascending order for observe() to find the right bucket.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)),
      counts_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {}

void Histogram::observe(double value) {
    std::size_t i = 0;
    while (i < bounds_.size() && value > bounds_[i]) ++i;
    // A bound includes its own value: with bounds 0.1 and 0.5, 0.1 goes to slot 0, 0.3 to slot 1,
    // and 0.7 to slot 2, the extra one for values above all bounds.
    counts_[i].fetch_add(1, std::memory_order_relaxed);
    atomicAdd(sum_, value);
}

std::vector<std::uint64_t> Histogram::cumulative() const {
    std::vector<std::uint64_t> out;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        // Slots of 2, 0 and 3 give 2, 2 and 5; the last is the total.
        running += counts_[i].load(std::memory_order_relaxed);
        out.push_back(running);
    }
    return out;
}

Metrics::Family& Metrics::family(const std::string& shortName, const std::string& type,
                                 const std::string& help) {
    // The server's own series share one prefix beside the standard process_* ones, so that
    // they never clash with another program's on a shared Prometheus.
    const bool own = shortName.rfind("process_", 0) != 0 && shortName.rfind(kPrefix, 0) != 0;
    const std::string name = own ? kPrefix + shortName : shortName;
    auto [it, inserted] = families_.try_emplace(name);
    if (inserted) {
        it->second.type = type;
        it->second.help = help;
    } else if (it->second.type != type) {
        throw std::logic_error("metric " + name + " registered as " + it->second.type);
    }
    return it->second;
}

Counter& Metrics::counter(const std::string& name, const std::string& help, const Labels& labels) {
    std::lock_guard lock(mutex_);
    auto& slot = family(name, "counter", help).counters[labelText(labels)];
    // The series is held by pointer and created on first use, so the reference returned remains
    // valid as more series are added.
    if (!slot) slot = std::make_unique<Counter>();
    return *slot;
}

Histogram& Metrics::histogram(const std::string& name, const std::string& help,
                              const Labels& labels, const std::vector<double>& bounds) {
    std::lock_guard lock(mutex_);
    auto& slot = family(name, "histogram", help).histograms[labelText(labels)];
    // `bounds` counts only when the series is new; an existing one keeps the bounds it was created
    // with.
    if (!slot) slot = std::make_unique<Histogram>(bounds);
    return *slot;
}

void Metrics::gauge(const std::string& name, const std::string& help, std::function<double()> read,
                    const Labels& labels) {
    std::lock_guard lock(mutex_);
    family(name, "gauge", help).sampled[labelText(labels)] = std::move(read);
}

void Metrics::counterFrom(const std::string& name, const std::string& help,
                          std::function<double()> read, const Labels& labels) {
    std::lock_guard lock(mutex_);
    family(name, "counter", help).sampled[labelText(labels)] = std::move(read);
}

Metrics& serverMetrics() {
    static Metrics metrics;
    return metrics;
}

std::string Metrics::render() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& [name, f] : families_) {
        out += "# HELP " + name + " " + f.help + "\n# TYPE " + name + " " + f.type + "\n";
        for (const auto& [labels, c] : f.counters)
            out += name + labels + " " + number(c->value()) + "\n";
        for (const auto& [labels, read] : f.sampled)
            out += name + labels + " " + number(read()) + "\n";
        for (const auto& [labels, h] : f.histograms) {
            auto counts = h->cumulative();
            for (std::size_t i = 0; i < h->bounds().size(); ++i)
                out += name + "_bucket" +
                       withLabel(labels, "le=\"" + number(h->bounds()[i]) + "\"") + " " +
                       std::to_string(counts[i]) + "\n";
            out += name + "_bucket" + withLabel(labels, "le=\"+Inf\"") + " " +
                   std::to_string(counts.back()) + "\n";
            out += name + "_sum" + labels + " " + number(h->sum()) + "\n";
            out += name + "_count" + labels + " " + std::to_string(counts.back()) + "\n";
        }
    }
    return out;
}

const std::vector<double>& Metrics::latencyBounds() {
    // Built on the first call and shared afterwards. The values must stay in ascending order, as
    // observe() stops at the first bound that is not exceeded.
    static const std::vector<double> bounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                               0.01,   0.025,   0.05,   0.1,   0.25,   0.5,
                                               1,      2.5,     5,      10};
    return bounds;
}

}  // namespace hs::server
