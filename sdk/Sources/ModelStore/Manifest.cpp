/*
 * Turns a manifest into tab-separated text and back. The two directions must change together:
 * parse accepts exactly the two line kinds that serialized writes, and one malformed line rejects
 * the whole text.
 */
#include "ModelStore/Manifest.h"

#include "Support/Text/Numbers.h"

namespace kvt {
namespace {

const QString magic = QStringLiteral("KVT1");

} // namespace

QByteArray Manifest::serialized() const
{
    QStringList lines{magic};
    for (const QString& path : requested)
        lines.append(QStringLiteral("R\t") + path);
    for (const Entry& entry : entries)
        lines.append(QStringLiteral("F\t%1\t%2\t%3").arg(entry.path, QString::number(entry.size), entry.sha256));
    // Line feeds stand only between lines, so the text has none at its end.
    return lines.join(QLatin1Char('\n')).toUtf8();
}

std::optional<Manifest> Manifest::parse(QByteArrayView bytes)
{
    // A carriage return before a line feed stays in the line, so a manifest with CR LF line ends has no magic line.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // split returns at least one element, so first() exists even when there are no bytes.
    if (lines.first() != magic)
        return std::nullopt;
    Manifest manifest;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Empty lines are skipped, so a line feed added at the end does no harm.
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // The field count is part of the check: a tab inside a requested path would give three
        // fields and refuse the manifest.
        if (fields[0] == QLatin1String("R") && fields.size() == 2) {
            manifest.requested.append(fields[1]);
        } else if (fields[0] == QLatin1String("F") && fields.size() == 4) {
            const std::optional<qint64> size = zindle::parseInteger(fields[2]);
            if (!size)
                return std::nullopt;
            manifest.entries.push_back({fields[1], *size, fields[3]});
        } else {
            return std::nullopt;
        }
    }
    return manifest;
}

} // namespace kvt
