#pragma once
// A model hub on a LoopbackServer that speaks the public hub's HTTP interface: the recursive tree listing of a
// repository at a revision (in pages joined by Link rel="next"), the refs listing with its tags, and file resolve
// by revision, which redirects to a content address as the real hub does. Tests add files and play faults: a listing
// of their own, a file served with other bytes, a transfer cut short, a status. Every request is recorded by the
// server. Main thread only.
//
//     LoopbackServer server;
//     ModelHub hub(server);
//     hub.addFile("owner/model", "v1", "vocab.json", "{}");
//     ModelStore store(transport, fileSystem, hub.endpoint());

#include "Doubles/LoopbackServer.h"

#include <QJsonArray>
#include <QMap>
#include <QSet>

namespace zindle::testing {

class ModelHub
{
public:
    explicit ModelHub(LoopbackServer& server);

    // "http://127.0.0.1:PORT", without a trailing "/".
    QString endpoint() const;

    // A file of a repository at a revision. With `listDigest` the listing gives its SHA-256 as a large-file id.
    void addFile(
        const QString& repo, const QString& revision, const QString& path, QByteArray content, bool listDigest = true);
    void removeFile(const QString& repo, const QString& revision, const QString& path);
    void addTag(const QString& repo, const QString& tag);
    // The listing's entries per page; the default serves everything on one page.
    void setPageSize(int entries) { pageSize_ = entries; }
    // Serves this array as the listing of every page, instead of the files' entries.
    void setListing(const QString& repo, const QString& revision, QJsonArray listing);

    // Faults of one file's transfer.
    void serveInstead(const QString& path, QByteArray content) { substitutes_[path] = std::move(content); }
    void cutAfter(const QString& path, qsizetype bytes) { cuts_[path] = bytes; }
    void failWith(const QString& path, int status) { statuses_[path] = status; }
    // The file's headers go out, and then nothing for an hour of the current clock.
    void stall(const QString& path) { stalls_.insert(path); }
    // The file's body goes out in `pieces` parts, a second of the current clock apart.
    void pace(const QString& path, int pieces) { paces_[path] = pieces; }
    void clearFaults();

    // How many times a file's content went out.
    int downloadsOf(const QString& path) const { return downloads_.value(path); }
    // How many of those continued a partial file from a byte range.
    int resumesOf(const QString& path) const { return resumes_.value(path); }
    int listingsServed() const { return listings_; }

private:
    struct File
    {
        QString path;
        QByteArray content;
        bool listDigest = true;
    };
    using Files = QList<File>;

    LoopbackResponse answer(const LoopbackRequest& request);
    LoopbackResponse tree(const QString& repo, const QString& revision, const LoopbackRequest& request);
    LoopbackResponse refs(const QString& repo) const;
    LoopbackResponse resolve(const QString& repo, const QString& revision, const QString& path);
    LoopbackResponse content(const QString& key, const LoopbackRequest& request);

    LoopbackServer& server_;
    QMap<QString, Files> repositories_; // by "repo@revision"
    QMap<QString, QJsonArray> listings_by_;
    QMap<QString, QStringList> tags_;
    QMap<QString, QByteArray> substitutes_;
    QMap<QString, qsizetype> cuts_;
    QMap<QString, int> statuses_;
    QSet<QString> stalls_;
    QMap<QString, int> paces_;
    QMap<QString, int> downloads_;
    QMap<QString, int> resumes_;
    QMap<QString, std::pair<QString, QByteArray>> blobs_; // content address -> (path, bytes)
    int pageSize_ = 0;
    int listings_ = 0;
};

} // namespace zindle::testing
