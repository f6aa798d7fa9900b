#pragma once
// A cable to the controller that can be pulled: the process moves into a
// network namespace of its own (root only), with its own loopback, where a
// firewall rule drops every packet to and from the controller's port, as a
// pulled cable does: no FIN, no RST, nothing. Header-only; needs Qt Core,
// `ip` (iproute2) and `nft` (nftables). Everything the process starts
// afterwards lives in the namespace too.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sched.h>
#include <unistd.h>

class PulledCable {
  public:
    // Empty when the process is now in a namespace of its own with the
    // firewall table ready; otherwise why it cannot be.
    static std::optional<QString> EnterOwnNamespace() {
        if (::geteuid() != 0)
            return QStringLiteral("not root: a network namespace of its own needs root");
        if (::unshare(CLONE_NEWNET) != 0)
            return QStringLiteral("unshare(CLONE_NEWNET) failed: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        if (!Run("ip", {"link", "set", "lo", "up"}))
            return QStringLiteral("cannot bring up the namespace's loopback (ip, iproute2)");
        if (!Run("nft", {"add table inet cable"}) ||
            !Run("nft", {"add chain inet cable in { type filter hook input priority 0 ; }"}))
            return QStringLiteral("cannot set up a firewall table (nft, nftables)");
        return std::nullopt;
    }

    // Every packet to and from `port` is lost from now on.
    static bool Pull(quint16 port) {
        const QString p = QString::number(port);
        return Run("nft", {"add rule inet cable in tcp dport " + p + " drop"}) &&
               Run("nft", {"add rule inet cable in tcp sport " + p + " drop"});
    }

    // Packets pass again.
    static bool PlugIn() { return Run("nft", {"flush chain inet cable in"}); }

  private:
    static bool Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
};
