#include "journal/journal_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cstdlib>

namespace {

// Milliseconds and the offset, also where it is zero (Qt would write "Z"):
// a line says when it happened wherever it is read, and every line has one
// form, the one read fast.
QString TimeText(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// One member's value as the line holds it: a string's bytes between its
// quotes (escapes still in), or an integer.
struct RawValue {
    QByteArrayView text;
    bool escaped = false;
    int64_t number = 0;

    QString Text() const;
};

// Reads the flat object of one line: string and integer values only, as the
// journal writes them. A journal of years is read at a program's start, so
// this reads a line several times faster than a general JSON reader.
class LineScanner {
  public:
    explicit LineScanner(QByteArrayView line) : at_(line.begin()), end_(line.end()) {}

    // Calls `member(key, value)` for each member; false when the line is no
    // flat object.
    template <class Member> bool Members(Member&& member) {
        if (!Take('{'))
            return false;
        if (Take('}'))
            return AtEnd();
        do {
            RawValue key;
            RawValue value;
            if (!String(key) || !Take(':'))
                return false;
            SkipSpace();
            const bool text = at_ != end_ && *at_ == '"';
            if (!(text ? String(value) : Integer(value.number)))
                return false;
            member(key.text, value);
        } while (Take(','));
        return Take('}') && AtEnd();
    }

  private:
    void SkipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\r' || *at_ == '\n'))
            ++at_;
    }
    bool Take(char c) {
        SkipSpace();
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }
    bool AtEnd() {
        SkipSpace();
        return at_ == end_;
    }
    bool Integer(int64_t& number) {
        const auto [next, error] = std::from_chars(at_, end_, number);
        if (error != std::errc() || next == at_)
            return false;
        at_ = next;
        return true;
    }
    bool String(RawValue& value) {
        if (!Take('"'))
            return false;
        const char* start = at_;
        for (; at_ != end_ && *at_ != '"'; ++at_) {
            if (uchar(*at_) < 0x20)
                return false;
            if (*at_ == '\\') {
                value.escaped = true;
                if (++at_ == end_)
                    return false;
            }
        }
        if (at_ == end_)
            return false;
        value.text = QByteArrayView(start, at_++ - start);
        return true;
    }

    const char* at_;
    const char* end_;
};

QString RawValue::Text() const {
    if (!escaped)
        return QString::fromUtf8(text);
    // Escapes are rare (a name with a quote or a control character): the
    // general reader undoes them.
    const QJsonDocument document = QJsonDocument::fromJson("[\"" + text.toByteArray() + "\"]");
    return document.array().at(0).toString();
}

// Two digits at `at` of `text`; -1 when they are not digits.
int Digits(QByteArrayView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "2026-12-17T14:05:03.120+01:00", as JournalLine writes it; other forms go
// to Qt's reader.
QDateTime TimeOf(const RawValue& value) {
    const QByteArrayView t = value.text;
    const bool written = t.size() == 29 && t[4] == '-' && t[7] == '-' && t[10] == 'T' &&
                         t[13] == ':' && t[16] == ':' && t[19] == '.' &&
                         (t[23] == '+' || t[23] == '-') && t[26] == ':';
    if (!written)
        return QDateTime::fromString(value.Text(), Qt::ISODateWithMs);
    const QDate date(Digits(t, 0, 4), Digits(t, 5, 2), Digits(t, 8, 2));
    const QTime time(Digits(t, 11, 2), Digits(t, 14, 2), Digits(t, 17, 2), Digits(t, 20, 3));
    const int offset = (Digits(t, 24, 2) * 3600 + Digits(t, 27, 2) * 60) * (t[23] == '-' ? -1 : 1);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

} // namespace

QByteArray JournalLine(const JournalEntry& entry) {
    QJsonObject line{
        {QStringLiteral("time"), TimeText(entry.time)},
        {QStringLiteral("program"), entry.program},
        {QStringLiteral("host"), entry.controller.host},
        {QStringLiteral("port"), entry.controller.port},
        {QStringLiteral("serial"), ToUnicode(entry.controller.serial)},
        {QStringLiteral("source"), entry.source},
        {QStringLiteral("card"), ToUnicode(entry.cardName)},
        {QStringLiteral("bytes"), qint64(entry.bytes)},
        {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256)},
        {QStringLiteral("outcome"), OutcomeName(entry.outcome)},
        {QStringLiteral("detail"), entry.detail},
    };
    if (entry.sourceModified.isValid())
        line.insert(QStringLiteral("modified"), TimeText(entry.sourceModified));
    if (!entry.pc.isEmpty())
        line.insert(QStringLiteral("pc"), entry.pc);
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<JournalEntry> ParseJournalLine(QByteArrayView line) {
    JournalEntry entry;
    std::optional<JournalOutcome> outcome;
    const bool flat =
        LineScanner(line.trimmed()).Members([&](QByteArrayView key, const RawValue& value) {
            if (key == "time")
                entry.time = TimeOf(value);
            else if (key == "outcome")
                outcome = OutcomeNamed(value.Text());
            else if (key == "program")
                entry.program = value.Text();
            else if (key == "pc")
                entry.pc = value.Text();
            else if (key == "host")
                entry.controller.host = value.Text();
            else if (key == "port")
                entry.controller.port = int32_t(value.number);
            else if (key == "serial")
                entry.controller.serial = FromUnicode(value.Text());
            else if (key == "source")
                entry.source = value.Text();
            else if (key == "card")
                entry.cardName = FromUnicode(value.Text());
            else if (key == "bytes")
                entry.bytes = value.number;
            else if (key == "sha256")
                entry.sha256 = value.text.toByteArray();
            else if (key == "detail")
                entry.detail = value.Text();
            else if (key == "modified")
                entry.sourceModified = TimeOf(value);
        });
    if (!flat || !outcome || !entry.time.isValid())
        return std::nullopt;
    entry.outcome = *outcome;
    return entry;
}
