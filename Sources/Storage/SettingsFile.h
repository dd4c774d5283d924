#pragma once
// The app's settings: one JSON object in "settings.json" of the settings folder, each key a top-level member with
// a typed value (text, Boolean, number, list of texts, or data as base64 text). A change holds in memory at once, and
// the file is replaced atomically by a thread of its own, so that no change waits for the disk: the changes of one
// turn of the loop, or those made while a write runs, land in one write, the newest last, and finishWrites or the
// end of the object waits for them. A key that was never stored reads as nothing, so callers can tell it from a
// default, and a value of another type than asked for reads as nothing too. A file that is not a JSON object is
// moved aside and never written over; the settings then start empty. A failed write is logged, the value stays in
// memory, and the listener that onSaveFailed names hears of it. Main thread.

#include "Support/Files/FileWriter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class SettingsFile
{
public:
    // `writeFile` writes the file on the settings' own thread.
    explicit SettingsFile(QString path, FileWriter::WriteFile writeFile = writeFileAtomically);
    // Waits for the writes asked.
    ~SettingsFile();
    // settings.json in AppPaths::settingsFolder().
    static QString standardPath();

    bool contains(QLatin1StringView key) const;

    std::optional<QString> string(QLatin1StringView key) const;
    std::optional<bool> boolean(QLatin1StringView key) const; // a JSON Boolean only, never a number or text
    std::optional<double> number(QLatin1StringView key) const;
    std::optional<QStringList> strings(QLatin1StringView key) const;
    std::optional<QByteArray> data(QLatin1StringView key) const;
    // Any stored value, read the lenient way: true, a non-zero number, or the text "yes", "true" (in any case) or
    // "1" is true, and everything else false. Nothing when the key is absent.
    std::optional<bool> convertedBoolean(QLatin1StringView key) const;

    void setString(QLatin1StringView key, const QString& value);
    void setBoolean(QLatin1StringView key, bool value);
    void setNumber(QLatin1StringView key, double value); // a non-finite number is not stored
    void setStrings(QLatin1StringView key, const QStringList& value);
    void setData(QLatin1StringView key, const QByteArray& value);
    // Forgets the key, so that it reads as never stored.
    void remove(QLatin1StringView key);

    const QString& path() const { return path_; }
    // Where an unreadable file was moved at start; empty when there was none.
    const QString& setAsidePath() const { return setAsidePath_; }
    // False when an unreadable file could not be moved aside: it is left as it was, and changes stay in memory.
    bool isWritable() const { return writable_; }

    // Calls `tell` on this thread when a change could not be written: once, until a later write succeeds again.
    void onSaveFailed(std::function<void()> tell);

    // Blocks until every change made so far is on the disk, or its write has failed; for the app's end.
    void finishWrites();

private:
    struct SaveReport;

    void load();
    void set(QLatin1StringView key, const QJsonValue& value);
    void save();

    QString path_;
    QString setAsidePath_;
    QJsonObject values_;
    bool writable_ = true;
    FileWriter::WriteFile writeFile_;
    // Made at the first change, so that a reader of the settings starts no thread.
    std::unique_ptr<FileWriter> writer_;
    // Shared with the tasks that wait for each write's end, which may outlive the file.
    std::shared_ptr<SaveReport> saveReport_;
};

} // namespace zindle
