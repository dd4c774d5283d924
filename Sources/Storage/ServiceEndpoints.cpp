/*
 * Reads the service addresses from the settings, brings each into one form and falls back to the
 * default where a stored one cannot be used. `ServiceEndpoints::read` passes each address key
 * through `origin`, which adds a sentence to a shared list for every refusal; the list is moved
 * into the result at the end.
 */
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

bool isPlain(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1StringView("http") || scheme == QLatin1StringView("ws");
}

// Why a stored address is not used, naming its setting, and what is used in its place.
QString refusal(QLatin1StringView key, const QUrl& url, const QUrl& fallback)
{
    QString sentence = url.isValid() && isOrigin(url) && isPlain(url) && !url.host().isEmpty()
        ? QStringLiteral("The setting %1 is not used: Zindle connects without encryption (%2://) only to this "
                         "computer.")
              .arg(key, url.scheme().toLower())
        : QStringLiteral("The setting %1 is not used: it is not an address such as https://example.org.").arg(key);
    if (!fallback.isEmpty())
        sentence += QStringLiteral(" Zindle uses %1 instead.").arg(fallback.toString());
    return sentence;
}

QUrl origin(const SettingsFile& settings, QLatin1StringView key, const QUrl& fallback, QStringList& refused)
{
    const std::optional<QString> stored = settings.string(key);
    // An empty address is how the backend and analytics are normally left, and how any other is reset.
    if (!stored || stored->trimmed().isEmpty())
        return fallback;
    // Strict mode makes a malformed address invalid instead of quietly repairing it into one the
    // user did not write.
    const QUrl url(stored->trimmed(), QUrl::StrictMode);
    if (!isOrigin(url) || !isPermittedServiceUrl(url)) {
        refused << refusal(key, url, fallback);
        qCWarning(endpointsLog).noquote() << refused.back();
        return fallback;
    }
    QUrl bare = url;
    bare.setPath(QString()); // callers append their paths to the origin
    // Kept in the form that HTTP requests use; the web-socket form is made from it.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("ws"))
        bare.setScheme(QStringLiteral("http"));
    else if (scheme == QLatin1StringView("wss"))
        bare.setScheme(QStringLiteral("https"));
    return bare;
}

} // namespace

ServiceEndpoints ServiceEndpoints::defaults()
{
    // The empty addresses are meaningful: `hasBackend` is false for an empty backend.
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
    QStringList refused;
    const auto read = [&](const char* key, const QUrl& otherwise) {
        return origin(settings, QLatin1StringView(key), otherwise, refused);
    };
    // The initializers run in the order written, so the refusals are listed in that order too. The
    // backend key is no address: it is taken as stored, without trimming or checking, and a
    // missing one becomes an empty string.
    ServiceEndpoints endpoints{
        .openRouter = read("endpoint.openrouter", fallback.openRouter),
        .openAI = read("endpoint.openai", fallback.openAI),
        .elevenLabs = read("endpoint.elevenlabs", fallback.elevenLabs),
        .deepgram = read("endpoint.deepgram", fallback.deepgram),
        .modelHub = read("endpoint.modelHub", fallback.modelHub),
        .backend = read("endpoint.backend", fallback.backend),
        .backendKey = settings.string(QLatin1StringView("endpoint.backendKey")).value_or(QString()),
        .analytics = read("endpoint.analytics", fallback.analytics),
    };
    // Moved only now, because the reads above were still adding to it.
    endpoints.refused = std::move(refused);
    return endpoints;
}

QUrl ServiceEndpoints::webSocketOrigin(const QUrl& origin)
{
    QUrl socket = origin;
    const QString scheme = origin.scheme().toLower();
    const bool plain = scheme == QLatin1StringView("http") || scheme == QLatin1StringView("ws");
    socket.setScheme(plain ? QStringLiteral("ws") : QStringLiteral("wss"));
    return socket;
}

} // namespace zindle
