/*
 * Answers a client's GET requests from maps that the test fills, through one catch-all route whose
 * handler picks the reply from the path. A download takes two requests: resolve() finds the file,
 * stores its bytes in blobs_ under their SHA-256 and redirects, then content() serves that
 * address, so an address works only after a resolve. A status fault acts in the first step, the
 * other faults in the second, and all are keyed by file path alone, across repositories and
 * revisions.
 */
#include "Doubles/ModelHub.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace zindle::testing {
namespace {

// Files and replacement listings share this key, such as "owner/model@v1", so tree() can look for
// either with one string.
QString keyOf(const QString& repo, const QString& revision)
{
    return repo + QLatin1Char('@') + revision;
}

// Lowercase hex. The same digest is the listing's "oid" and the download address.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray jsonText(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

ModelHub::ModelHub(LoopbackServer& server) : server_(server)
{
    // The handler captures this, so the hub must outlive the last request the server answers. A
    // second hub on the same server replaces this route.
    server_.route("GET", u"/*", [this](const LoopbackRequest& request) { return answer(request); });
}

QString ModelHub::endpoint() const
{
    QString url = server_.url(u"/").toString();
    // Clients append paths that begin with "/", so a slash kept here would double it.
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

void ModelHub::addFile(
    const QString& repo, const QString& revision, const QString& path, QByteArray content, bool listDigest)
{
    Files& files = repositories_[keyOf(repo, revision)];
    // Dropping the old entry first keeps each path unique; a file added again moves to the end of
    // the listing.
    files.removeIf([&](const File& file) { return file.path == path; });
    files.append({path, std::move(content), listDigest});
}

void ModelHub::removeFile(const QString& repo, const QString& revision, const QString& path)
{
    // The key stays when the last file goes, so the listing is then an empty array, not a 404.
    repositories_[keyOf(repo, revision)].removeIf([&](const File& file) { return file.path == path; });
}

void ModelHub::addTag(const QString& repo, const QString& tag)
{
    // A tag is only a name for refs(); files under it still need addFile() with the tag as
    // revision.
    tags_[repo].append(tag);
}

void ModelHub::setListing(const QString& repo, const QString& revision, QJsonArray listing)
{
    // Changes tree() alone: resolve() still goes by the added files. An empty array counts as a
    // listing too.
    listings_by_[keyOf(repo, revision)] = std::move(listing);
}

void ModelHub::clearFaults()
{
    // Replacement listings, the page size, stored blobs and the counters stay as they are.
    substitutes_.clear();
    cuts_.clear();
    statuses_.clear();
    stalls_.clear();
    paces_.clear();
}

LoopbackResponse ModelHub::answer(const LoopbackRequest& request)
{
    const QString& path = request.path;
    static const QString api = QStringLiteral("/api/models/");
    if (path.startsWith(QLatin1String("/cdn/")))
        return content(path.mid(5), request);
    if (path.startsWith(api)) {
        const QString rest = path.mid(api.size());
        if (rest.endsWith(QLatin1String("/refs")))
            return refs(rest.chopped(5));
        // For "owner/model/tree/v1", at is 11: the repository is the first 11 characters and the
        // revision starts at 17, after the 6 of "/tree/".
        const qsizetype at = rest.indexOf(QLatin1String("/tree/"));
        if (at > 0)
            return tree(rest.left(at), rest.mid(at + 6), request);
        return LoopbackResponse::text("no such api", 404);
    }
    const qsizetype at = path.indexOf(QLatin1String("/resolve/"));
    if (at > 0) {
        // "/owner/model/resolve/v1/sub/a.json" gives "owner/model", "v1" and "sub/a.json": the
        // first slash after the marker ends the revision, so the file path keeps its folders.
        const QString repo = path.mid(1, at - 1);
        const QString rest = path.mid(at + 9);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash > 0)
            return resolve(repo, rest.left(slash), rest.mid(slash + 1));
    }
    return LoopbackResponse::text("not found", 404);
}

LoopbackResponse ModelHub::tree(const QString& repo, const QString& revision, const LoopbackRequest& request)
{
    // Counts requests, not listings: each page adds one, and so does a 404.
    ++listings_;
    const QString key = keyOf(repo, revision);
    QJsonArray entries;
    if (listings_by_.contains(key)) {
        entries = listings_by_.value(key);
    } else if (repositories_.contains(key)) {
        QStringList folders;
        for (const File& file : repositories_.value(key)) {
            // The hub lists folders too; clients keep only the files.
            const qsizetype slash = file.path.lastIndexOf(QLatin1Char('/'));
            // Only the direct parent is listed, once, before its first file: "a/b/c.json" gives
            // "a/b" but no "a". Folders take up room on a page like files.
            if (slash > 0 && !folders.contains(file.path.left(slash))) {
                folders.append(file.path.left(slash));
                entries.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("directory")},
                    {QStringLiteral("path"), file.path.left(slash)}, {QStringLiteral("size"), 0}});
            }
            QJsonObject entry{{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("path"), file.path},
                {QStringLiteral("size"), qint64(file.content.size())}};
            if (file.listDigest) {
                entry.insert(QStringLiteral("lfs"),
                    QJsonObject{{QStringLiteral("oid"), sha256(file.content)},
                        {QStringLiteral("size"), qint64(file.content.size())}});
            }
            entries.append(entry);
        }
    } else {
        return LoopbackResponse::json(R"({"error":"Repository not found"})", 404);
    }
    if (pageSize_ <= 0 || entries.size() <= pageSize_)
        return LoopbackResponse::json(jsonText(entries));
    // The cursor is an index into entries, and a missing one reads as 0. With 5 entries and pages
    // of 2 the cursors run 0, 2, 4; the last page holds one entry and, as 4 + 2 is not below 5, no
    // link.
    const int first = request.query.queryItemValue(QStringLiteral("cursor")).toInt();
    QJsonArray page;
    for (int i = first; i < std::min<qsizetype>(first + pageSize_, entries.size()); ++i)
        page.append(entries[i]);
    LoopbackResponse response = LoopbackResponse::json(jsonText(page));
    if (first + pageSize_ < entries.size()) {
        // request.path comes without its query, so the link has to state recursive=true again.
        const QByteArray next = server_.url(request.path).toString().toUtf8() +
            "?recursive=true&cursor=" + QByteArray::number(first + pageSize_);
        response.headers.append(std::pair<QByteArray, QByteArray>("Link", "<" + next + ">; rel=\"next\""));
    }
    return response;
}

LoopbackResponse ModelHub::refs(const QString& repo) const
{
    QJsonArray tags;
    // An unknown repository gets an empty list with status 200, not a 404.
    for (const QString& tag : tags_.value(repo))
        tags.append(
            QJsonObject{{QStringLiteral("name"), tag}, {QStringLiteral("ref"), QStringLiteral("refs/tags/") + tag}});
    const QJsonObject body{{QStringLiteral("tags"), tags}, {QStringLiteral("branches"), QJsonArray()}};
    return LoopbackResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

LoopbackResponse ModelHub::resolve(const QString& repo, const QString& revision, const QString& path)
{
    // Tested before the lookup, so a path that was never added can fail with a chosen status as
    // well.
    if (statuses_.contains(path))
        return LoopbackResponse::text("refused", statuses_.value(path));
    for (const File& file : repositories_.value(keyOf(repo, revision))) {
        if (file.path != path)
            continue;
        const QString address = sha256(file.content);
        // A copy, so the address still serves these bytes after the file is replaced or removed.
        // Paths with equal bytes share one address, and the path resolved last decides whose
        // faults and counts apply.
        blobs_[address] = {path, file.content};
        return LoopbackResponse::redirect("/cdn/" + address.toUtf8());
    }
    return LoopbackResponse::text("Entry not found", 404);
}

LoopbackResponse ModelHub::content(const QString& address, const LoopbackRequest& request)
{
    if (!blobs_.contains(address))
        return LoopbackResponse::text("no such blob", 404);
    const auto& [path, bytes] = blobs_.value(address);
    // Counted ahead of the range check, so a 416 or a transfer cut short counts too.
    downloads_[path] += 1;
    LoopbackResponse response;
    response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/octet-stream"));
    // Swapped in before the range is applied, so offsets and totals refer to the substitute. The
    // address still names the real content, which lets a digest check notice the difference.
    response.body = substitutes_.value(path, bytes);
    // "bytes=N-", as clients send to continue a partial file.
    for (const auto& [name, value] : request.headers) {
        // For "bytes=100-" the number is the 10 - 7 = 3 characters after the prefix. A range with
        // an end, or one from 0, gets the whole body with status 200.
        if (name.compare("Range", Qt::CaseInsensitive) == 0 && value.startsWith("bytes=") && value.endsWith('-')) {
            const qsizetype from = value.mid(6, value.size() - 7).toLongLong();
            // As the public hub answers a range that starts at or past the end of its copy.
            if (from > 0 && from >= response.body.size())
                return LoopbackResponse::text("range not satisfiable", 416);
            if (from > 0 && from < response.body.size()) {
                resumes_[path] += 1;
                response.status = 206;
                // Must be built before the body is trimmed, as it needs the full size: 10 bytes
                // from 4 give "bytes 4-9/10" and a body of 6.
                response.headers.append(std::pair<QByteArray, QByteArray>("Content-Range",
                    "bytes " + QByteArray::number(from) + '-' + QByteArray::number(response.body.size() - 1) + '/' +
                        QByteArray::number(response.body.size())));
                response.body = response.body.mid(from);
            }
        }
    }
    if (stalls_.contains(path))
        response.pause = std::chrono::hours(1);
    // Comes after the stall, so a file with both faults is paced.
    if (paces_.contains(path)) {
        response.pieces = paces_.value(path);
        response.pause = std::chrono::seconds(1);
    }
    // The count covers this response's body, so on a resumed transfer it starts at the range.
    // Being last, it replaces the piece count of pace() but keeps its pause.
    if (cuts_.contains(path)) {
        response.cutAfter = cuts_.value(path);
        response.pieces = 4;
    }
    return response;
}

} // namespace zindle::testing
