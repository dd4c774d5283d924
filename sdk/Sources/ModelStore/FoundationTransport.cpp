/*
 * Talks to the model hub for the store: it reads JSON listings into RemoteEntry values and tag
 * names, and streams model files to disk. Each call checks its URL first, then awaits a request on
 * an HTTP client of its own, so calls share no state. A bad URL or an unsuccessful status becomes
 * ModelStoreError::io, and an unreadable listing becomes invalidResponse. Downloads pass through a
 * progress filter and an awaiter that keeps the caller's cancellation away from them.
 */
#include "ModelStore/FoundationTransport.h"

#include "ModelStore/FoundationFileSystem.h"
#include "ModelStore/ModelStore.h"
#include "ModelStore/ModelStoreError.h"

#include "Support/Json/Json.h"
#include "Support/Net/Http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <mutex>

namespace kvt {
namespace {

constexpr qint64 reportEveryBytes = 512 * 1024;

QUrl parsedUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw ModelStoreError::io(QStringLiteral("bad url: ") + text);
    return url;
}

zindle::HttpRequest listingRequest(const QUrl& url)
{
    zindle::HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    return request;
}

[[noreturn]] void failStatus(const char* what, const QString& url, int status)
{
    throw ModelStoreError::io(QStringLiteral("%1 %2: HTTP %3").arg(QLatin1String(what), url).arg(status));
}

// Runs `read` over a listing from the hub; what the parser found wrong goes to the log, not to the user.
template <typename Read>
auto readListing(Read&& read) -> decltype(read())
{
    const QString sentence = QStringLiteral("The model hub sent a listing Zindle could not read.");
    try {
        return zindle::readServiceAnswer(sentence, std::forward<Read>(read));
    } catch (const zindle::UnreadableAnswer&) {
        throw ModelStoreError::invalidResponse(sentence);
    }
}

// The target of the Link header's rel="next" entry, which the hub sends while a listing has more pages.
std::optional<QUrl> nextPage(const zindle::HttpResponse& response)
{
    // Without the header the text is empty, the split gives one entry with no "<", and the result
    // is nothing, which ends the paging.
    const QString link = QString::fromUtf8(response.header("Link"));
    for (const QString& entry : link.split(QLatin1Char(','))) {
        const qsizetype open = entry.indexOf(QLatin1Char('<'));
        const qsizetype close = entry.indexOf(QLatin1Char('>'), open + 1);
        if (open < 0 || close < 0)
            continue;
        // Lower-casing and dropping spaces and quotes lets rel="next", rel=next and Rel = "Next"
        // all match one test.
        QString parameters = entry.mid(close + 1).toLower();
        parameters.remove(QLatin1Char(' ')).remove(QLatin1Char('"'));
        // For </x?cursor=2>; rel="next" open is 0 and close is 12, so 11 characters are taken.
        // Resolving against the response's URL makes such a relative target usable.
        if (parameters.contains(QLatin1String("rel=next")))
            return response.url.resolved(QUrl(entry.mid(open + 1, close - open - 1)));
    }
    return std::nullopt;
}

RemoteEntry entryOf(const QJsonObject& item)
{
    const zindle::JsonReader reader(item);
    RemoteEntry entry{reader.string(QLatin1StringView("path")), reader.integer(QLatin1StringView("size")), {}};
    // A file without an "lfs" object, or with a null one, gets no digest; the store then can
    // compare only its size and never reuses a local copy.
    if (reader.has(QLatin1StringView("lfs")) && !item.value(QLatin1StringView("lfs")).isNull())
        entry.sha256 = zindle::JsonReader(reader.object(QLatin1StringView("lfs"))).string(QLatin1StringView("oid"));
    return entry;
}

// Awaits a task without handing it the awaiting task's cancellation: a transfer, once started, runs to its end.
template <class T>
struct IgnoringCancellation
{
    zindle::Task<T> task;
    // Must stay below task: members are initialised in the order of declaration, and this one is
    // made from task.
    typename zindle::Task<T>::Awaiter inner = std::move(task).operator co_await();

    // Saying "not ready" makes await_suspend run each time, and that is where the child is
    // started.
    bool await_ready() const noexcept { return false; }
    template <class AwaitingPromise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<AwaitingPromise> awaiting) noexcept
    {
        // The child receives the awaiting task's locals and its continuation, but no link to its
        // cancellation. Both must be set before the handle is returned, because returning it
        // resumes the child at once.
        inner.child.promise().locals = zindle::detail::promiseOf(awaiting).locals;
        inner.child.promise().continuation = awaiting;
        return inner.child;
    }
    T await_resume() { return inner.child.promise().take(); }
};

// Passes on the running total at most every 512 KiB, and always when the file is complete.
class ThinnedProgress
{
public:
    explicit ThinnedProgress(ModelTransport::ByteProgress onBytes) : onBytes_(std::move(onBytes)) {}

    void operator()(qint64 received, qint64 expected)
    {
        {
            // The lock covers only the decision and the stored total; it is released before the
            // callback, so a slow callback does not hold it.
            std::lock_guard lock(mutex_);
            // Steps are measured from the last report: after 0, a total of 300000 is dropped,
            // 600000 is passed on, and the next one must reach 1124288 unless it completes the
            // file.
            if (received - lastReported_ < reportEveryBytes && received != expected)
                return;
            lastReported_ = received;
        }
        if (onBytes_)
            onBytes_(received);
    }

private:
    ModelTransport::ByteProgress onBytes_;
    std::mutex mutex_;
    qint64 lastReported_ = 0;
};

// The URL is taken by value so that it lives in the coroutine's frame across the suspension.
zindle::Task<zindle::HttpResponse> fetchListing(QUrl url)
{
    zindle::HttpClient client;
    co_return co_await client.send(listingRequest(url));
}

zindle::Task<void> transfer(QUrl url, QString destination, ModelTransport::ByteProgress onBytes, QString urlText)
{
    zindle::HttpClient client;
    zindle::HttpRequest request;
    request.url = url;
    // Model files take minutes on a slow line; the limit only guards against a transfer that hangs for good.
    request.timeout = std::chrono::hours(6);
    // ThinnedProgress holds a mutex and cannot be copied; through the shared pointer, copies of
    // the lambda use one object and one running total.
    auto progress = std::make_shared<ThinnedProgress>(std::move(onBytes));
    const zindle::HttpResponse response = co_await client.download(
        request, destination, [progress](qint64 received, qint64 total) { (*progress)(received, total); });
    // The throw makes the store delete whatever was written to the destination, so an error page
    // is not taken for a model file.
    if (!response.isSuccess())
        failStatus("GET", urlText, response.status);
}

} // namespace

zindle::Task<std::vector<RemoteEntry>> FoundationTransport::tree(QString url)
{
    std::optional<QUrl> page = parsedUrl(url);
    std::vector<RemoteEntry> entries;
    while (page) {
        const zindle::HttpResponse response = co_await fetchListing(*page);
        // A failure on a later page discards the earlier ones. A partial list would make the store
        // report existing files as not in the repository.
        if (!response.isSuccess())
            failStatus("tree", url, response.status);
        readListing([&] {
            for (const QJsonObject& item : zindle::jsonObjects(zindle::parseJsonArray(response.body))) {
                // The recursive listing names folders too; only files can be fetched, so other
                // entries are left out.
                if (zindle::JsonReader(item).string(QLatin1StringView("type")) == QLatin1String("file"))
                    entries.push_back(entryOf(item));
            }
        });
        page = nextPage(response);
    }
    co_return entries;
}

zindle::Task<QStringList> FoundationTransport::tags(QString url)
{
    const zindle::HttpResponse response = co_await fetchListing(parsedUrl(url));
    if (!response.isSuccess())
        failStatus("refs", url, response.status);
    co_return readListing([&] {
        const QJsonObject refs = zindle::parseJsonObject(response.body);
        QStringList names;
        // A missing key reads as undefined, which isNull does not cover, hence two tests. Either
        // case means a hub with no tags, not an unreadable answer.
        if (refs.value(QLatin1StringView("tags")).isNull() || !refs.contains(QLatin1StringView("tags")))
            return names;
        for (const QJsonObject& tag : zindle::jsonObjects(zindle::JsonReader(refs).array(QLatin1StringView("tags"))))
            names.append(zindle::JsonReader(tag).string(QLatin1StringView("name")));
        return names;
    });
}

zindle::Task<void> FoundationTransport::download(QString url, QString destination, ByteProgress onBytes)
{
    // A bad URL throws here, before the transfer is created and before the destination is touched.
    const QUrl parsed = parsedUrl(url);
    co_await IgnoringCancellation<void>{transfer(parsed, std::move(destination), std::move(onBytes), url)};
}

std::shared_ptr<ModelTransport> ModelStore::platformTransport()
{
    return std::make_shared<FoundationTransport>();
}

ModelStore ModelStore::platform(std::optional<QString> cacheRoot, std::optional<QString> endpoint)
{
    return ModelStore(platformTransport(), std::make_shared<FoundationFileSystem>(std::move(cacheRoot)),
        endpoint.value_or(defaultEndpoint));
}

} // namespace kvt
