#pragma once
// The file dump: a short-lived shelf of references to files that voice commands and the user put there. An entry
// goes two hours after it was added unless it is pinned; the files themselves are never moved, copied or deleted.
// The list lives in the setting "fileDump.v1" (compact JSON of the entries), is swept every 15 s and before every
// use, and the store carries out what the views offer: open, copy, pin, remove, and add the copied files.
// One store per process, held by the controller. Main thread.

#include "Core/Published.h"
#include "Support/Async/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <vector>

namespace zindle {

class FileDesktop;
class SettingsFile;

struct DumpFile
{
    QUuid id;
    QString name; // last path component when added or last refreshed
    QString path; // absolute, links resolved
    QByteArray bookmark;
    QDateTime addedAt; // start of the entry's two hours
    bool pinned = false;
    bool operator==(const DumpFile&) const = default;
};

class FileDumpStore : public QObject
{
    Q_OBJECT
public:
    static constexpr auto lifetime = std::chrono::hours(2);
    static constexpr Clock::Duration sweepInterval = std::chrono::seconds(15);
    static inline const QLatin1StringView key{"fileDump.v1"};

    FileDumpStore(SettingsFile& settings, FileDesktop& desktop, bool startTimer);
    ~FileDumpStore() override;

    Published<std::vector<DumpFile>> files; // order of first adding
    Published<QString> status; // the last action's sentence

    // Pinned first, then newest first; entries with equal keys keep their stored order.
    std::vector<DumpFile> sortedFiles() const;

    // Adds or refreshes each file URL, all or none; returns how many. Throws ZindleError, or Failure when a file
    // cannot be bookmarked.
    int add(const QList<QUrl>& urls, const QDateTime& now);
    // Adds the clipboard's files; a failure only goes into `status`.
    void addClipboard();
    void expire(const QDateTime& now);
    void togglePin(const QUuid& id, const QDateTime& now);
    void remove(const QUuid& id);
    void open(const QUuid& id);
    void copy(const QUuid& id);
    // Where the entry's file is now, or nothing (with `status` saying why).
    std::optional<QUrl> available(const QUuid& id);

    static QByteArray encode(const std::vector<DumpFile>& files);
    // Throws JsonFailure when any entry lacks a key or has one of the wrong type.
    static std::vector<DumpFile> decode(const QByteArray& data);

private:
    void save();
    void scheduleSweep();
    QString currentPath(const DumpFile& file) const;

    SettingsFile& settings_;
    FileDesktop& desktop_;
    Clock::TimerId sweep_ = 0;
};

} // namespace zindle
