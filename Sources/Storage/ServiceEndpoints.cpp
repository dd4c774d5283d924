#include "Storage/ServiceEndpoints.h"

#include "Storage/SettingsFile.h"

#include "Support/Net/Http.h"

#include <QLoggingCategory>

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(endpointsLog, "zindle.endpoints")

bool isOrigin(const QUrl& url)
{
    return url.userInfo().isEmpty() && (url.path().isEmpty() || url.path() == QLatin1StringView("/")) &&
        !url.hasQuery() && !url.hasFragment();
}

QUrl origin(const SettingsFile& settings, QLatin1StringView key, const QUrl& fallback)
{
    const std::optional<QString> stored = settings.string(key);
    // An empty address is how the backend and analytics are normally left, and how any other is reset.
    if (!stored || stored->trimmed().isEmpty())
        return fallback;
    const QUrl url(stored->trimmed(), QUrl::StrictMode);
    if (!isOrigin(url) || !isPermittedServiceUrl(url)) {
        qCWarning(endpointsLog) << "Ignoring" << key << "which is not an https origin, or http to this computer";
        return fallback;
    }
    QUrl bare = url;
    bare.setPath(QString()); // callers append their paths to the origin
    return bare;
}

} // namespace

ServiceEndpoints ServiceEndpoints::defaults()
{
    return ServiceEndpoints{
        .openRouter = QUrl(QStringLiteral("https://openrouter.ai")),
        .openAI = QUrl(QStringLiteral("https://api.openai.com")),
        .elevenLabs = QUrl(QStringLiteral("https://api.elevenlabs.io")),
        .deepgram = QUrl(QStringLiteral("https://api.deepgram.com")),
        .modelHub = QUrl(QStringLiteral("https://huggingface.co")),
        .backend = {},
        .backendKey = {},
        .analytics = {},
    };
}

ServiceEndpoints ServiceEndpoints::read(const SettingsFile& settings)
{
    const ServiceEndpoints fallback = defaults();
    return ServiceEndpoints{
        .openRouter = origin(settings, QLatin1StringView("endpoint.openrouter"), fallback.openRouter),
        .openAI = origin(settings, QLatin1StringView("endpoint.openai"), fallback.openAI),
        .elevenLabs = origin(settings, QLatin1StringView("endpoint.elevenlabs"), fallback.elevenLabs),
        .deepgram = origin(settings, QLatin1StringView("endpoint.deepgram"), fallback.deepgram),
        .modelHub = origin(settings, QLatin1StringView("endpoint.modelHub"), fallback.modelHub),
        .backend = origin(settings, QLatin1StringView("endpoint.backend"), fallback.backend),
        .backendKey = settings.string(QLatin1StringView("endpoint.backendKey")).value_or(QString()),
        .analytics = origin(settings, QLatin1StringView("endpoint.analytics"), fallback.analytics),
    };
}

QUrl ServiceEndpoints::webSocketOrigin(const QUrl& origin)
{
    QUrl socket = origin;
    socket.setScheme(origin.scheme() == QLatin1StringView("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    return socket;
}

} // namespace zindle
