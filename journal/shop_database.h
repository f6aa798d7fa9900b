#pragma once
// The shop's database as the setting names it: a PostgreSQL connection
// string, taken as libpq reads it (keywords or a postgresql:// address), so
// that sslmode and the rest work as libpq documents them. A password never
// stands in it: it comes from the user's pgpass file, so the setting can be
// shown and kept in a plain file. Where the shop set no bound, a connect and
// a dead network are bounded here, so that a server away costs a transfer
// seconds, not minutes.
#include "journal/journal_fault.h"
#include "journal/postgres_connection.h"

#include <QString>

#include <chrono>
#include <optional>

// Why the setting cannot be used as it is.
struct ShopSettingProblem {
    enum class Kind {
        Unreadable,    // libpq does not read it (reason: libpq's words)
        HoldsPassword, // it names a password: refused, never sent nor shown
    } kind = Kind::Unreadable;
    QString reason;
};

class ShopDatabase {
  public:
    // The keep-alive every connection asks for: a PC gone from the network
    // without a word is given up, and its lease on a controller freed, after
    // KeepAliveIdle of silence and KeepAliveCount unanswered probes.
    static constexpr std::chrono::seconds KeepAliveIdle{5};
    static constexpr std::chrono::seconds KeepAliveInterval{2};
    static constexpr int KeepAliveCount = 3;
    static constexpr std::chrono::seconds KeepAliveBound =
        KeepAliveIdle + KeepAliveInterval * KeepAliveCount;
    static constexpr std::chrono::seconds ConnectBound{5};

    explicit ShopDatabase(const QString& connection = {});

    bool IsSet() const { return set_; }
    const std::optional<ShopSettingProblem>& Problem() const { return problem_; }
    // The problem as the journal's fault to tell.
    JournalFault ProblemFault() const;
    // For people: the database, its server and the user, never a password.
    const QString& Name() const { return name_; }
    // What libpq is given, the bounds added where the setting has none.
    const PostgresOptions& Options() const { return options_; }

  private:
    bool set_ = false;
    std::optional<ShopSettingProblem> problem_;
    QString name_;
    PostgresOptions options_;
};
