#pragma once
// The client that sends a text to a cloud language model for cleanup, either through the product backend for a
// signed-in user or to OpenRouter with the user's own key; the key's speech model serves the cloud recognition
// (Speech/Cloud), which posts through this client. A value, copied freely between tasks; its operations run on the
// main thread, where the one shared HTTP client lives.

#include "Cleanup/Cloud/CloudBackend.h"
#include "Cleanup/Prompts/CleanupOptions.h"
#include "Support/Async/Task.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace zindle {

class HttpClient;

struct CloudCleanupRequest
{
    QString text;
    QString prompt; // the system instructions of the own-key route
    std::optional<CleanupOptions> options;
    CleanupTask task = CleanupTask::dictation;
    bool disableThinking = false;
};

struct CloudProvider
{
    QString key; // the user's OpenRouter key; empty when managed
    QString speechModel;
    QString cleanupModel;
    bool managed = false;
    // The OpenRouter origin (the "endpoint.openrouter" setting) and, when managed, the backend.
    QUrl origin = QUrl(QStringLiteral("https://openrouter.ai"));
    std::shared_ptr<CloudBackend> backend;

    static CloudProvider ownKey(QString key, QString speechModel, QString cleanupModel, QUrl origin);
    static CloudProvider managedBy(std::shared_ptr<CloudBackend> backend);

    // The session that every cloud request of this client goes out on, and that the onboarding practice preview
    // shares. It keeps no cookies: an answer's cookie would otherwise go back with every later request.
    static HttpClient& sharedSession();

    // The model's text, trimmed. Throws ZindleError with the sentence to show. The task holds its own copy of the
    // provider, so it may outlive this value.
    Task<QString> clean(CloudCleanupRequest request) const { return cleanWith(*this, std::move(request)); }

    static QJsonObject managedCleanupBody(
        const QString& text, const std::optional<CleanupOptions>& options, CleanupTask task);
    static QJsonObject cleanupBody(const QString& model, const CloudCleanupRequest& request);

    // One JSON POST below OpenRouter's API root with the provider's key; the body of a 2xx answer, or the
    // ZindleError sentence of the status.
    static Task<QByteArray> post(CloudProvider provider, QString path, QJsonObject body);
    // The "text" member of a JSON answer, trimmed; an answer without one throws `unreadable`.
    static QString answerText(const QByteArray& body, const QString& unreadable);

private:
    static Task<QString> cleanWith(CloudProvider provider, CloudCleanupRequest request);
};

} // namespace zindle
