#pragma once
// The manifest: what the model store fetched and verified for one model revision, kept as ".kvt-meta/manifest" in
// the model folder. Text, lines joined by line feeds: "KVT1", then "R<TAB>path" for each requested path and
// "F<TAB>path<TAB>size<TAB>sha256" for each file. Reading is all or nothing. Plain values, any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kvt {

struct Manifest
{
    struct Entry
    {
        QString path;
        qint64 size = 0;
        QString sha256;
        bool operator==(const Entry&) const = default;
    };

    QStringList requested;
    std::vector<Entry> entries;

    bool operator==(const Manifest&) const = default;

    // Paths and digests must hold no tab or line feed: they would make the text unreadable.
    QByteArray serialized() const;
    // Nothing unless the bytes are a well-formed manifest.
    static std::optional<Manifest> parse(QByteArrayView bytes);
};

} // namespace kvt
