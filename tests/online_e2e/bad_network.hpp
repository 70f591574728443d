#pragma once
// Network namespaces for the bad-network test: a hub namespace with a bridge, the server's
// namespace behind a delaying wire (vde_switch + wirefilter, both directions) and packet loss
// (nftables), and one namespace per client on the bridge. Addresses stay inside namespaces
// this test made; everything is torn down when the object goes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace hs::test {

class BadNetwork {
public:
    // Empty `why` when the namespaces are up.
    BadNetwork(const std::filesystem::path& dir, int clients, int delayMs, int jitterMs,
               int lossPercent)
        : dir_(dir) {
        if (geteuid() != 0) {
            why = "network namespaces need root";
            return;
        }
        for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"})
            if (!run(std::string("command -v ") + tool + " >/dev/null")) {
                why = std::string(tool) + " is not installed (scripts/bootstrap installs it)";
                return;
            }
        // The process id keeps the names of parallel runs apart. For the subnet it is folded into
        // 1 to 250: process 1234 gets 10.97.235.
        const std::string tag = std::to_string(getpid() % 100000);
        hub_ = "hsh" + tag;
        server_ = "hss" + tag;
        subnet_ = "10.97." + std::to_string(getpid() % 250 + 1) + ".";
        if (!addNamespace(hub_)) {
            why = "ip netns add failed: namespaces cannot be made here";
            return;
        }
        // Each step runs only if all before it succeeded, so `ok` carries the first failure down
        // to the end.
        bool ok = addNamespace(server_) && inHub("ip link add br0 type bridge") &&
                  inHub("ip link add brs type bridge") && inHub("ip link set br0 up") &&
                  inHub("ip link set brs up") && link(server_, "s", 1, "brs");
        // Client i gets host number 10 + i, clear of the server's 1. Only clients that are fully
        // linked enter clients_.
        for (int i = 0; ok && i < clients; ++i) {
            const std::string name = "hsc" + std::to_string(i) + tag;
            ok = addNamespace(name) && link(name, "c" + std::to_string(i), 10 + i, "br0");
            if (ok) clients_.push_back(name);
        }
        // The server's side of the bridge goes through two taps joined by the wire filter.
        const std::string sock = (dir_ / "vde").string();
        const std::string wire = "wirefilter -v " + sock + ":tap://tapb -d " +
                                 std::to_string(delayMs) + "+" + std::to_string(jitterMs);
        // Order matters: the taps must exist before the switch opens tapa, and the switch must
        // have made its socket before the filter connects to it. The endless sleep keeps the
        // filter's input open, and setsid detaches it so that the command returns. A delay of 40
        // adds about 80 ms to a round trip.
        ok = ok && inHub("ip tuntap add tapa mode tap") && inHub("ip tuntap add tapb mode tap") &&
             inHub("ip link set tapa master brs") && inHub("ip link set tapb master br0") &&
             inHub("ip link set tapa up") && inHub("ip link set tapb up") &&
             inHub("vde_switch --daemon --hub --tap tapa --sock " + sock + " </dev/null >" +
                   (dir_ / "vde.log").string() + " 2>&1") &&
             inHub("setsid -f sh -c 'sleep infinity | " + wire + "' </dev/null >" +
                   (dir_ / "wire.log").string() + " 2>&1");
        // Loss both ways on the server's own interface.
        const std::string loss = std::to_string(lossPercent);
        // The random number runs from 0 to 99, so a loss of 5 drops 0 to 4, five packets in a
        // hundred each way. The quotes around < stop the shell from taking it as a redirection.
        ok = ok && in(server_, "nft add table inet hs") &&
             in(server_, "nft add chain inet hs in '{ type filter hook input priority 0; }'") &&
             in(server_, "nft add chain inet hs out '{ type filter hook output priority 0; }'") &&
             in(server_,
                "nft add rule inet hs in iifname s0 numgen random mod 100 '<' " + loss + " drop") &&
             in(server_,
                "nft add rule inet hs out oifname s0 numgen random mod 100 '<' " + loss + " drop");
        if (!ok) why = "setting up the namespaces failed (see " + (dir_ / "net.log").string() + ")";
    }
    ~BadNetwork() {
        // Processes go first, because a namespace lives on while one still runs in it, even after
        // its name is deleted. With no processes, xargs -r runs nothing.
        for (const std::string& ns : created_) run("ip netns pids " + ns + " | xargs -r kill -9");
        for (auto ns = created_.rbegin(); ns != created_.rend(); ++ns) run("ip netns del " + *ns);
    }
    // A copy would delete the same namespaces a second time.
    BadNetwork(const BadNetwork&) = delete;
    BadNetwork& operator=(const BadNetwork&) = delete;

    std::string why;
    std::string serverAddress() const { return subnet_ + "1"; }
    const std::string& serverNamespace() const { return server_; }
    const std::string& clientNamespace(int i) const { return clients_[static_cast<size_t>(i)]; }
    // Client `i`'s line goes dead both ways (a phone in a tunnel), or comes back.
    bool blackout(int i, bool down) {
        const std::string& ns = clientNamespace(i);
        if (!down) return in(ns, "nft delete table inet dark");
        const std::string dev = "c" + std::to_string(i) + "0";
        return in(ns, "nft add table inet dark") &&
               in(ns, "nft add chain inet dark in '{ type filter hook input priority 0; }'") &&
               in(ns, "nft add chain inet dark out '{ type filter hook output priority 0; }'") &&
               in(ns, "nft add rule inet dark in iifname " + dev + " drop") &&
               in(ns, "nft add rule inet dark out oifname " + dev + " drop");
    }

private:
    bool run(const std::string& command) {
        // True only for exit status 0. The parentheses send the output of a whole pipeline to
        // net.log, not just that of its last command.
        return std::system(
                   ("(" + command + ") >>" + (dir_ / "net.log").string() + " 2>&1").c_str()) == 0;
    }
    bool in(const std::string& ns, const std::string& command) {
        // The command sits inside double quotes, so it may use single quotes but no double ones.
        return run("ip netns exec " + ns + " sh -c \"" + command + "\"");
    }
    bool inHub(const std::string& command) { return in(hub_, command); }
    bool addNamespace(const std::string& ns) {
        if (!run("ip netns add " + ns)) return false;
        // Recorded before the loopback is brought up, so a namespace that fails there is still
        // removed.
        created_.push_back(ns);
        return in(ns, "ip link set lo up");
    }
    // A veth from namespace `ns` (address subnet.host) to bridge `bridge` of the hub.
    bool link(const std::string& ns, const std::string& name, int host, const std::string& bridge) {
        // Name "s" gives s0 inside, which the loss rules refer to, and sp in the hub.
        const std::string inside = name + "0", outside = name + "p";
        return run("ip link add " + inside + " netns " + ns + " type veth peer name " + outside +
                   " netns " + hub_) &&
               inHub("ip link set " + outside + " master " + bridge) &&
               inHub("ip link set " + outside + " up") &&
               in(ns, "ip addr add " + subnet_ + std::to_string(host) + "/24 dev " + inside) &&
               in(ns, "ip link set " + inside + " up");
    }

    std::filesystem::path dir_;
    std::string hub_, server_, subnet_;
    std::vector<std::string> clients_;
    std::vector<std::string> created_;
};

}  // namespace hs::test
