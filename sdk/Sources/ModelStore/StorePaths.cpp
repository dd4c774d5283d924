/*
 * Works on the text of a path alone, without asking the file system, so nothing has to exist for a
 * path to be joined, cut or judged.
 */
#include "ModelStore/StorePaths.h"

namespace kvt::StorePaths {

QString join(const QStringList& parts)
{
    QString result;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        // A part that already ends in "/" gets no second one: {"a/", "b"} gives "a/b".
        if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')))
            result.append(QLatin1Char('/'));
        result.append(part);
    }
    return result;
}

QString parent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : path.left(slash);
}

bool isSafeRelative(const QString& path)
{
    const QString trimmed = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar forbidden : {QChar(u'\t'), QChar(u'\n'), QChar(u'\r'), QChar(u'\0')}) {
        if (trimmed.contains(forbidden))
            return false;
    }
    // The split keeps empty pieces, so "a//b" is refused, and so is "a//", since only one trailing
    // "/" was removed.
    for (const QString& piece : trimmed.split(QLatin1Char('/'))) {
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace kvt::StorePaths
