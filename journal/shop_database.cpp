/*
 * Turns the shop's connection string into the options libpq is given, a name to show people, and a
 * problem if the string cannot be used. The constructor does the work: libpq parses the string,
 * the options it names are copied, a password makes the setting unusable, and default bounds fill
 * the gaps. Nothing connects here; ProblemFault puts a stored problem into the form the journal
 * reports.
 */
#include "journal/shop_database.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

namespace {

QByteArray Seconds(std::chrono::seconds value) {
    return QByteArray::number(qlonglong(value.count()));
}

// The bounds a connection keeps unless the shop's setting names its own.
PostgresOptions Bounds() {
    using Shop = ShopDatabase;
    // The connect and keep-alive times are in seconds but tcp_user_timeout is in milliseconds: 5 +
    // 2 * 3 = 11 seconds become 11000.
    return {
        {"connect_timeout", Seconds(Shop::ConnectBound)},
        {"keepalives", "1"},
        {"keepalives_idle", Seconds(Shop::KeepAliveIdle)},
        {"keepalives_interval", Seconds(Shop::KeepAliveInterval)},
        {"keepalives_count", QByteArray::number(Shop::KeepAliveCount)},
        // Sent data left unacknowledged this long ends the connection too.
        {"tcp_user_timeout",
         QByteArray::number(qlonglong(
             std::chrono::duration_cast<std::chrono::milliseconds>(Shop::KeepAliveBound).count()))},
        {"application_name", "katrel"},
    };
}

// libpq's reasons for a setting it cannot read quote the setting, an
// address whole: what stands where a password would is masked in them.
QString WithoutPasswords(QString reason, const QString& setting) {
    static const QRegularExpression userInfo(
        QStringLiteral("^\\s*postgres(?:ql)?://[^@/:]*:([^@/]*)@"));
    // A quoted value lands in the first group and a bare one in the second: password='a b' gives a
    // b, password=ab gives ab. The bare form also stops at &, for the query part of an address.
    static const QRegularExpression keyword(
        QStringLiteral("(?:^|[\\s?&])password\\s*=\\s*(?:'((?:[^'\\\\]|\\\\.)*)'|([^\\s&']+))"));
    QStringList passwords;
    if (const auto match = userInfo.match(setting); match.hasMatch())
        passwords << match.captured(1);
    for (auto it = keyword.globalMatch(setting); it.hasNext();) {
        const auto match = it.next();
        passwords << match.captured(1) << match.captured(2);
    }
    // The group that took no part is empty, and replacing an empty string would put the mask
    // around every character.
    for (const QString& password : passwords)
        if (!password.isEmpty())
            reason.replace(password, QStringLiteral("***"));
    return reason;
}

} // namespace

ShopDatabase::ShopDatabase(const QString& connection) {
    if (connection.trimmed().isEmpty())
        return;
    set_ = true;
    char* failure = nullptr;
    const QByteArray text = connection.toUtf8();
    PQconninfoOption* parsed = PQconninfoParse(text.constData(), &failure);
    if (!parsed) {
        problem_ = ShopSettingProblem{
            ShopSettingProblem::Kind::Unreadable,
            failure ? WithoutPasswords(QString::fromUtf8(failure).trimmed(), connection)
                    : QString()};
        PQfreemem(failure);
        return;
    }
    QByteArray host, port, database, user;
    // libpq lists the options it knows, with a null value for those the string does not name; a
    // null keyword ends the list.
    for (const PQconninfoOption* option = parsed; option->keyword; ++option) {
        if (!option->val)
            continue;
        const QByteArray keyword(option->keyword);
        const QByteArray value(option->val);
        if (keyword == "password") {
            // The value is not copied to options_, and the loop goes on so that the name can still
            // be built.
            problem_ = ShopSettingProblem{ShopSettingProblem::Kind::HoldsPassword, {}};
            continue;
        }
        options_.append({keyword, value});
        if (keyword == "host" || keyword == "hostaddr")
            host = host.isEmpty() ? value : host;
        else if (keyword == "port")
            port = value;
        else if (keyword == "dbname")
            database = value;
        else if (keyword == "user")
            user = value;
    }
    PQconninfoFree(parsed);
    // Database shop on host db1, port 5432, user clerk becomes: shop @ db1:5432 (clerk). A missing
    // database shows as a question mark, other missing parts are left out.
    QString name = database.isEmpty() ? QStringLiteral("?") : QString::fromUtf8(database);
    if (!host.isEmpty())
        name += QStringLiteral(" @ %1%2").arg(
            QString::fromUtf8(host), port.isEmpty() ? QString() : ':' + QString::fromUtf8(port));
    if (!user.isEmpty())
        name += QStringLiteral(" (%1)").arg(QString::fromUtf8(user));
    name_ = name;
    if (problem_) {
        options_.clear();
        return;
    }
    for (const auto& bound : Bounds()) {
        // With connect_timeout=30 in the setting, the 30 stays and the other six bounds are added.
        const bool named = std::any_of(options_.begin(), options_.end(), [&](const auto& given) {
            return given.first == bound.first;
        });
        if (!named)
            options_.append(bound);
    }
}

JournalFault ShopDatabase::ProblemFault() const {
    const bool password = problem_ && problem_->kind == ShopSettingProblem::Kind::HoldsPassword;
    return {.kind =
                password ? JournalFaultKind::ShopPasswordInSetting : JournalFaultKind::ShopRefused,
            .path = name_,
            .reason = problem_ ? problem_->reason : QString(),
            .keptAs = {}};
}
