#pragma once
// XetPointer: what a hub's answer to a file-resolve request says of a file kept in Xet storage: the file's Xet hash
// and where a read token for that storage is fetched (the link header's "xet-auth" entry, else the hub's read-token
// path for the resolve URL). Pure text processing: any input gives a pointer or none, never an error. Any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace kvt {

struct XetPointer
{
    QString fileID; // the Xet hash as given, 64 hexadecimal digits
    QString refreshURL; // where a read token is fetched

    static std::optional<XetPointer> from(
        const std::optional<QString>& xetHash, const std::optional<QString>& link, const QString& resolveURL);

    // 64 characters, each with a hexadecimal digit value (full-width digits included).
    static bool isFileID(const QString& text);
    // The https target of the first entry whose parameters name rel=xet-auth.
    static std::optional<QString> authURL(const QString& link);
    // <origin>/api/models/<owner>/<name>/xet-read-token/<revision> for <origin>/<owner>/<name>/resolve/<revision>/...
    static std::optional<QString> readTokenURL(const QString& resolveURL);

    bool operator==(const XetPointer&) const = default;
};

} // namespace kvt
