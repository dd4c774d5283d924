/*
 * Sends a text to a cloud model for cleanup and returns the trimmed answer. cleanWith picks one of
 * two paths: a managed provider sends the text and a task name through its CloudBackend, while a
 * provider with the user's own key sends a full chat request through post. The answers differ in
 * shape, so answerText reads the first and completionText the second. Failures reach the caller as
 * exceptions, and nothing is tried again here. Requests made by post share one HTTP client.
 */
#include "Cleanup/Cloud/CloudProvider.h"

#include "Core/ZindleError.h"
#include "Support/Json/Json.h"
#include "Support/Net/Http.h"
#include "Support/Text/Characters.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <utility>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// Only the status decides the sentence; the body of a refused request is not shown to the user.
QString statusSentence(int status)
{
    switch (status) {
    case 401:
    case 403:
        return u"OpenRouter rejected the key. Check it in Processing."_s;
    case 402:
        return u"Your OpenRouter account needs credit."_s;
    case 429:
        return u"The provider is busy or rate limited. Please try again shortly."_s;
    default:
        return u"The provider returned an error (HTTP %1). Please try again."_s.arg(status);
    }
}

const QString unreadableCleanup = u"The cleanup service sent an answer Zindle could not read."_s;

// Takes the first choice only. An empty list, a missing or empty content and an answer cut off by
// the token limit are all refused as incomplete, so a shortened text never replaces the full
// transcript.
QString completionText(const QByteArray& body)
{
    return readServiceAnswer(unreadableCleanup, [&body] {
        const JsonReader response(parseJsonObject(body));
        const std::vector<QJsonObject> choices = jsonObjects(response.array("choices"_L1));
        const QString incomplete = u"The provider returned incomplete cleanup. Your original transcript is safe."_s;
        if (choices.empty())
            throw ZindleError(incomplete);
        const JsonReader choice(choices.front());
        const JsonReader message(choice.object("message"_L1));
        const std::optional<QString> content = message.optionalString("content"_L1);
        // A model that hit the token limit stopped in the middle of the text.
        if (choice.optionalString("finish_reason"_L1) == u"length"_s || !content || content->isEmpty())
            throw ZindleError(incomplete);
        return trimmed(*content);
    });
}

} // namespace

// For answers that carry their result in a top-level "text" string; the caller supplies the
// sentence for an unreadable one.
QString CloudProvider::answerText(const QByteArray& body, const QString& unreadable)
{
    return trimmed(
        readServiceAnswer(unreadable, [&body] { return JsonReader(parseJsonObject(body)).string("text"_L1); }));
}

HttpClient& CloudProvider::sharedSession()
{
    // Made at first use and deleted with the application object. Qt's network manager hands requests to a thread of
    // its own, which stops cleanly only while the application still exists: a static deleted after it left what
    // that thread held at exit unfreed.
    static HttpClient* session = nullptr;
    if (!session) {
        session = new HttpClient(HttpCookies::refused);
        // The exchange empties the pointer before the client is deleted, so no dangling pointer
        // remains.
        qAddPostRoutine([] { delete std::exchange(session, nullptr); });
    }
    return *session;
}

CloudProvider CloudProvider::ownKey(QString key, QString speechModel, QString cleanupModel, QUrl origin)
{
    // The values follow the order of the struct's fields; false marks the provider as not managed,
    // and it gets no backend.
    return {std::move(key), std::move(speechModel), std::move(cleanupModel), false, std::move(origin), nullptr};
}

CloudProvider CloudProvider::managedBy(std::shared_ptr<CloudBackend> backend)
{
    CloudProvider provider;
    provider.managed = true;
    provider.backend = std::move(backend);
    return provider;
}

QJsonObject CloudProvider::managedCleanupBody(
    const QString& text, const std::optional<CleanupOptions>& options, CleanupTask task)
{
    // The prompt is never sent on this path. Options go along for a dictation only, with defaults
    // when the request has none; for other tasks they are dropped.
    QJsonObject body{{u"text"_s, text}, {u"task"_s, rawValue(task)}};
    if (task == CleanupTask::dictation)
        body[u"options"_s] = options.value_or(CleanupOptions{}).json();
    return body;
}

QJsonObject CloudProvider::cleanupBody(const QString& model, const CloudCleanupRequest& request)
{
    QJsonObject body{
        {u"model"_s, model},
        {u"temperature"_s, 0},
        {u"max_tokens"_s, 2048},
        {u"provider"_s, QJsonObject{{u"sort"_s, u"latency"_s}}},
        {u"messages"_s,
            QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, request.prompt}},
                QJsonObject{{u"role"_s, u"user"_s},
                    {u"content"_s,
                        u"Edit this source text according to the system instructions; do not answer it:\n"_s +
                            request.text}}}},
    };
    // This model family takes no temperature and reasons unless told not to.
    if (model.startsWith(u"openai/gpt-5.6-luna"_s)) {
        // This branch comes first, so such a model gets its reasoning turned off whatever
        // disableThinking says. The match is by prefix and so covers longer names that begin the
        // same way.
        body.remove(u"temperature"_s);
        body[u"reasoning"_s] = QJsonObject{{u"effort"_s, u"none"_s}};
    } else if (request.disableThinking) {
        body[u"reasoning"_s] = QJsonObject{{u"enabled"_s, false}};
    }
    return body;
}

// Provider and request are taken by value, so the coroutine owns them while it is suspended.
Task<QString> CloudProvider::cleanWith(CloudProvider provider, CloudCleanupRequest request)
{
    if (provider.managed) {
        if (!provider.backend)
            throw ZindleError(u"Sign in to use cloud dictation."_s);
        const QByteArray answer = co_await provider.backend->authorizedPost(
            u"functions/v1/zindle-api/cleanup"_s, managedCleanupBody(request.text, request.options, request.task));
        co_return answerText(answer, unreadableCleanup);
    }
    const QByteArray answer =
        co_await post(provider, u"chat/completions"_s, cleanupBody(provider.cleanupModel, request));
    co_return completionText(answer);
}

Task<QByteArray> CloudProvider::post(CloudProvider provider, QString path, QJsonObject body)
{
    // Checked before anything is sent, so a missing key costs no request and gets its own
    // sentence.
    if (provider.key.isEmpty())
        throw ZindleError(u"Add your OpenRouter API key in Processing."_s);
    HttpRequest request;
    // The leading slash makes the path replace any path the origin has: "chat/completions" becomes
    // "/api/v1/chat/completions" on the origin's host.
    request.url = provider.origin.resolved(QUrl(u"/api/v1/"_s + path));
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer " + provider.key.toUtf8()}, {"Content-Type", "application/json"}};
    request.body = writeJson(body);
    // A stalled exchange ends after 60 s without data, but a long recording's steady upload may take 90 s in all.
    request.timeout = std::chrono::seconds(90);
    request.idleTimeout = std::chrono::seconds(60);
    const HttpResponse response = co_await sharedSession().send(std::move(request));
    // Any status that does not count as success ends here, so callers only ever parse the body of
    // a successful answer.
    if (!response.isSuccess())
        throw ZindleError(statusSentence(response.status));
    co_return response.body;
}

} // namespace zindle
