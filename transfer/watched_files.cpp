#include "transfer/watched_files.h"

#include <algorithm>

void WatchedFiles::Observe(const QList<SeenFile>& files, Clock::time_point now) {
    std::map<QString, Entry> seen;
    for (qsizetype order = 0; order < files.size(); ++order) {
        const SeenFile& file = files[order];
        Entry entry{.order = order, .stamp = file.stamp, .since = now};
        const auto known = files_.find(file.name);
        if (known != files_.end() && known->second.stamp == file.stamp) {
            entry = known->second;
            entry.order = order;
        }
        seen.emplace(file.name, entry);
    }
    files_ = std::move(seen);
}

QList<SeenFile> WatchedFiles::Ready(Clock::time_point now) const {
    std::vector<std::pair<qsizetype, SeenFile>> ready;
    for (const auto& [name, entry] : files_)
        if (entry.handled == Handled::No && now - entry.since >= settle_)
            ready.push_back({entry.order, {name, entry.stamp}});
    std::sort(ready.begin(), ready.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<SeenFile> files;
    for (auto& [order, file] : ready)
        files.append(std::move(file));
    return files;
}

std::optional<WatchedFiles::Clock::time_point> WatchedFiles::NextSettle() const {
    std::optional<Clock::time_point> next;
    for (const auto& [name, entry] : files_)
        if (entry.handled == Handled::No && (!next || entry.since + settle_ < *next))
            next = entry.since + settle_;
    return next;
}

namespace {

template <class Entries, class Value>
void SetHandled(Entries& files, const SeenFile& file, Value handled) {
    const auto known = files.find(file.name);
    if (known != files.end() && known->second.stamp == file.stamp)
        known->second.handled = handled;
}

} // namespace

void WatchedFiles::MarkSent(const SeenFile& file) {
    SetHandled(files_, file, Handled::Sent);
}

void WatchedFiles::MarkSkipped(const SeenFile& file) {
    SetHandled(files_, file, Handled::Skipped);
}

int WatchedFiles::MarkFailed(const SeenFile& file, int cause) {
    const auto known = files_.find(file.name);
    if (known == files_.end() || known->second.stamp != file.stamp)
        return 0;
    Entry& entry = known->second;
    entry.failures = entry.failureCause == cause ? entry.failures + 1 : 1;
    entry.failureCause = cause;
    return entry.failures;
}

void WatchedFiles::RestartSettle(const QString& name, Clock::time_point now) {
    if (const auto known = files_.find(name); known != files_.end())
        known->second.since = now;
}

bool WatchedFiles::KeptByWriter(const SeenFile& file, Clock::time_point now) {
    const auto known = files_.find(file.name);
    if (known == files_.end() || known->second.stamp != file.stamp)
        return false;
    Entry& entry = known->second;
    entry.since = now;
    if (!entry.keptSince)
        entry.keptSince = now;
    if (entry.keptTold || now - *entry.keptSince < heldTooLong_)
        return false;
    entry.keptTold = true;
    return true;
}

QList<SeenFile> WatchedFiles::SentFiles() const {
    QList<SeenFile> sent;
    for (const auto& [name, entry] : files_)
        if (entry.handled == Handled::Sent)
            sent.append({name, entry.stamp});
    return sent;
}

QList<WaitingFile> WatchedFiles::Waiting(Clock::time_point now) const {
    QList<WaitingFile> waiting;
    for (const auto& [name, entry] : files_)
        if (entry.handled == Handled::No)
            waiting.append({.name = name,
                            .waitingFor = now - entry.since >= settle_ ? WaitingFor::Controller
                                                                       : WaitingFor::Settling});
    return waiting;
}
