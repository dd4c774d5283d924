// Any bytes as the settings file give settings, or an empty start with the file set aside; never a crash. Every typed
// reading of every key holds, the service addresses read from them are only ones the app may use, and settings that
// were read and saved again read back as they were.

#include "Storage/ServiceEndpoints.h"
#include "Storage/SettingsFile.h"
#include "Support/Net/Http.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using zindle::SettingsFile;

// Every reading of one key, as a text that compares two files' settings.
QString readings(const SettingsFile& settings, QLatin1StringView key)
{
    QStringList parts;
    parts << settings.string(key).value_or(QStringLiteral("-"));
    parts << (settings.boolean(key) ? QString::number(*settings.boolean(key)) : QStringLiteral("-"));
    parts << (settings.number(key) ? QString::number(*settings.number(key), 'g', 17) : QStringLiteral("-"));
    parts << settings.strings(key).value_or(QStringList{QStringLiteral("-")}).join(u'\n');
    parts << QString::fromLatin1(settings.data(key).value_or("-").toBase64());
    parts << (settings.convertedBoolean(key) ? QString::number(*settings.convertedBoolean(key)) : QStringLiteral("-"));
    return parts.join(u'|');
}

void requirePermitted(const QUrl& url)
{
    if (!url.isEmpty() && !zindle::isPermittedServiceUrl(url))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QTemporaryDir folder;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("zindle.*=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = folder.filePath(QStringLiteral("settings.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();

    QList<QByteArray> keys{"mode", "streamingSpeech", "endpoint.deepgram", "endpoint.backend"};
    for (const QString& key : QJsonDocument::fromJson(bytes).object().keys()) {
        if (QString::fromLatin1(key.toLatin1()) == key)
            keys << key.toLatin1();
    }

    QStringList before;
    {
        SettingsFile settings(path);
        if (!settings.setAsidePath().isEmpty()) {
            QFile::remove(settings.setAsidePath());
            return 0;
        }
        for (const QByteArray& key : keys)
            before << readings(settings, QLatin1StringView(key));
        const zindle::ServiceEndpoints endpoints = zindle::ServiceEndpoints::read(settings);
        for (const QUrl& url : {endpoints.openRouter, endpoints.openAI, endpoints.elevenLabs, endpoints.deepgram,
                 endpoints.modelHub, endpoints.backend, endpoints.analytics})
            requirePermitted(url);
        // A save writes every value it read.
        settings.setBoolean(QLatin1StringView("fuzz.saved"), true);
    }
    const SettingsFile reread(path);
    if (!reread.setAsidePath().isEmpty())
        std::abort();
    for (qsizetype index = 0; index < keys.size(); ++index) {
        if (keys[index] != "fuzz.saved" && readings(reread, QLatin1StringView(keys[index])) != before[index])
            std::abort();
    }
    return 0;
}
