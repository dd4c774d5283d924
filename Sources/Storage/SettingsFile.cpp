/*
 * Holds all settings as one JSON object in memory, read from the file once, during construction,
 * and answers every getter from it. Each change goes through `set` or `remove`, which alter the
 * object and then call `save`; that hands a copy of the whole object to a background writer. A
 * failed write is logged where it happens and reaches the listener through a SaveReport, which the
 * waiting tasks share with the settings.
 */
#include "Storage/SettingsFile.h"

#include "Storage/AppPaths.h"

#include "Support/Async/Clock.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>

#include <cmath>

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(settingsLog, "zindle.settings")

// Writes the file into its folder, made if missing, and logs a failure, on whichever thread writes.
FileWriter::WriteFile writingIntoFolder(FileWriter::WriteFile writeFile)
{
    // Wraps the given writer so that every write makes the folder first, even if it was deleted
    // while the app ran.
    return [writeFile = std::move(writeFile)](const QString& path, QByteArrayView data, FileMode mode) {
        try {
            AppPaths::createMissingFolders(QFileInfo(path).path());
            writeFile(path, data, mode);
        } catch (const Failure& failure) {
            qCWarning(settingsLog) << "The settings could not be saved:" << failure.sentence();
            // Thrown on so that whoever awaits the write, here `awaitWrite`, learns of the failure
            // too.
            throw;
        }
    };
}

} // namespace

// Limits the listener to one call for each run of failures. If writes fail, fail, succeed and
// fail, it is called for the first and the last, because a success clears `told`.
struct SettingsFile::SaveReport
{
    std::function<void()> tell;
    bool told = false;

    // Takes the report as a shared pointer, by value, so it stays alive for as long as the task
    // does, even after the settings are gone.
    static Task<void> awaitWrite(Spawned<void> write, std::shared_ptr<SaveReport> report)
    {
        try {
            co_await write;
            report->told = false;
        } catch (const Failure&) {
            if (report->tell && !std::exchange(report->told, true))
                report->tell();
        }
    }
};

SettingsFile::SettingsFile(QString path, FileWriter::WriteFile writeFile)
    : path_(std::move(path)),
      writeFile_(writingIntoFolder(std::move(writeFile))),
      saveReport_(std::make_shared<SaveReport>())
{
    load();
}

SettingsFile::~SettingsFile()
{
    // The listener is cleared before the last writes are finished: a task that resumes later still
    // finds the report, but no longer calls into an owner that may be going away.
    saveReport_->tell = nullptr;
    finishWrites();
}

void SettingsFile::onSaveFailed(std::function<void()> tell)
{
    saveReport_->tell = std::move(tell);
}

void SettingsFile::finishWrites()
{
    // There is no writer until the first save, so settings that were only read have nothing to
    // finish.
    if (writer_)
        writer_->finish();
}

QString SettingsFile::standardPath()
{
    return AppPaths::settingsFolder() + QStringLiteral("/settings.json");
}

void SettingsFile::load()
{
    std::optional<QByteArray> bytes;
    try {
        bytes = readFileIfPresent(path_);
        // Assigned only once parsing has succeeded. A missing file is no failure and simply leaves
        // the settings empty.
        if (bytes)
            values_ = parseJsonObject(*bytes);
        return;
    } catch (const Failure& failure) {
        qCWarning(settingsLog) << "The settings file is unreadable:" << failure.sentence();
    }
    // Kept for the user to recover from, under a name no later save uses.
    const QString stamp = Clock::current().currentDateTime().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path_ + QStringLiteral(".unreadable-") + stamp;
    // Two failures within the same second would give the same name, so a taken one gets -2, then
    // -3 and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path_ + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path_, aside)) {
        setAsidePath_ = aside;
    } else {
        qCWarning(settingsLog) << "The unreadable settings file could not be moved aside; settings stay in memory.";
        // With the unreadable file still at its path, the next save would overwrite it. Changes
        // from here on last only as long as this object.
        writable_ = false;
    }
}

bool SettingsFile::contains(QLatin1StringView key) const
{
    return values_.contains(key);
}

std::optional<QString> SettingsFile::string(QLatin1StringView key) const
{
    // A missing key reads as undefined and so gives nothing, just like a value of another type;
    // `contains` tells the two apart. The getters for booleans and numbers work the same way.
    const QJsonValue value = values_.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<bool> SettingsFile::boolean(QLatin1StringView key) const
{
    const QJsonValue value = values_.value(key);
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<double> SettingsFile::number(QLatin1StringView key) const
{
    const QJsonValue value = values_.value(key);
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

std::optional<QStringList> SettingsFile::strings(QLatin1StringView key) const
{
    const QJsonValue value = values_.value(key);
    if (!value.isArray())
        return std::nullopt;
    try {
        return jsonStrings(value.toArray());
    } catch (const JsonFailure&) {
        // One element that `jsonStrings` refuses makes the whole list read as unset, not as a
        // shortened list.
        return std::nullopt;
    }
}

std::optional<QByteArray> SettingsFile::data(QLatin1StringView key) const
{
    const std::optional<QString> text = string(key);
    if (!text)
        return std::nullopt;
    // The abort option makes a stray character fail the decoding; by default Qt would skip it and
    // return altered bytes.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// More lenient than `boolean`: only a missing key gives nothing. The number 2 and the texts "YES"
// and "1" give true; "on", "0", null, arrays and objects give false.
std::optional<bool> SettingsFile::convertedBoolean(QLatin1StringView key) const
{
    const QJsonValue value = values_.value(key);
    switch (value.type()) {
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String: {
        const QString text = value.toString();
        return text.compare(QLatin1StringView("yes"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0 || text == QLatin1StringView("1");
    }
    default:
        return false;
    }
}

void SettingsFile::setString(QLatin1StringView key, const QString& value)
{
    set(key, value);
}

void SettingsFile::setBoolean(QLatin1StringView key, bool value)
{
    set(key, value);
}

void SettingsFile::setNumber(QLatin1StringView key, double value)
{
    // JSON has no form for infinity or NaN. The value stored before stays in place.
    if (!std::isfinite(value)) {
        qCWarning(settingsLog) << "Not storing a non-finite number under" << key;
        return;
    }
    set(key, value);
}

void SettingsFile::setStrings(QLatin1StringView key, const QStringList& value)
{
    set(key, QJsonArray::fromStringList(value));
}

void SettingsFile::setData(QLatin1StringView key, const QByteArray& value)
{
    set(key, QString::fromLatin1(value.toBase64()));
}

// Inserting replaces an earlier value under the key. A write follows even when the new value
// equals the old one.
void SettingsFile::set(QLatin1StringView key, const QJsonValue& value)
{
    values_.insert(key, value);
    save();
}

void SettingsFile::remove(QLatin1StringView key)
{
    // Removing a key that is not there causes no write.
    if (!values_.contains(key))
        return;
    values_.remove(key);
    save();
}

void SettingsFile::save()
{
    // The change in memory has already been made by now, so getters see it even when nothing is
    // written.
    if (!writable_)
        return;
    if (!writer_)
        writer_ = std::make_unique<FileWriter>(QStringLiteral("settings"), writeFile_);
    // Encoded as the write begins, from a copy that later changes leave as it is. The failure is logged as it
    // happens, and whoever changed the value does not wait to hear of it. Without a listener nothing waits for the
    // write: a program that only writes a setting and ends runs no loop for such a task.
    Spawned<void> written =
        writer_->write(path_, [values = values_] { return writeJson(values); }, FileMode::ownerOnly);
    if (saveReport_->tell)
        spawn(SaveReport::awaitWrite(std::move(written), saveReport_));
}

} // namespace zindle
