#include "link/controller_key.h"

#include "link/inet_address.h"

#include <QHash>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QString DottedText(uint32_t address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool LoopbackName(const QString& name) {
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"));
}

QString FileNameForm(QString name) {
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name;
}

// The system's lookup cannot be given a time limit: it runs on a thread of
// its own, which is left to end by itself when it takes too long.
std::optional<uint32_t> LookUpWithin(const std::string& name, std::chrono::milliseconds bound) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<uint32_t> address;
    };
    const auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, name] {
        const auto address = ResolveAddress(name);
        std::lock_guard lock(lookup->mutex);
        lookup->address = address;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    lookup->done.wait_for(lock, bound, [&] { return lookup->finished; });
    return lookup->address;
}

// A name is looked up once per run: the reader looks at the lock every
// quarter of a second while another program has it.
QString ResolvedName(const QString& name) {
    static std::mutex mutex;
    static QHash<QString, QString> known;
    std::lock_guard lock(mutex);
    if (const auto found = known.constFind(name); found != known.constEnd())
        return *found;
    const auto address = LookUpWithin(name.toStdString(), NameLookupBound);
    const QString key = address ? DottedText(*address) : FileNameForm(name);
    known.insert(name, key);
    return key;
}

QString AddressKey(const Bytes& host) {
    if (const auto address = ParseDottedAddress(host.toStdString()))
        return DottedText(*address);
    const QString name = ToUnicode(Trim(host)).toLower();
    if (LoopbackName(name))
        return QStringLiteral("127.0.0.1");
    if (name.isEmpty() || name[0].isDigit())
        return FileNameForm(name); // not an address, and no name either
    return ResolvedName(name);
}

} // namespace

QString ControllerKey(const Bytes& host, int32_t port) {
    return AddressKey(host) + QLatin1Char('-') + QString::number(port);
}
