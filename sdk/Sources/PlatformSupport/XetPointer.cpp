/*
 * Finds where a file's Xet read token is fetched. XetPointer::from first insists on a well-formed
 * hash, then prefers the address in the link header and falls back to one built from the resolve
 * URL. Both ways only cut and join text; no request is made here.
 */
#include "PlatformSupport/XetPointer.h"

#include <algorithm>

namespace kvt {
namespace {

// Entries of a link header value, split at commas outside angle brackets, untrimmed.
QStringList sections(const QString& link)
{
    QStringList entries;
    QString current;
    bool insideBrackets = false;
    for (const QChar c : link) {
        if (c == u'<')
            insideBrackets = true;
        else if (c == u'>')
            insideBrackets = false;
        if (c == u',' && !insideBrackets) {
            entries.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last entry has no comma after it. An empty header thus gives one empty entry, which
    // authURL skips.
    entries.append(current);
    return entries;
}

bool isHexDigitValue(uint c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
        (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF21' && c <= U'\uFF26') || (c >= U'\uFF41' && c <= U'\uFF46');
}

} // namespace

bool XetPointer::isFileID(const QString& text)
{
    // Counted in code points: every hexadecimal digit, full-width ones included, is one.
    const QList<uint> characters = text.toUcs4();
    return characters.size() == 64 && std::all_of(characters.begin(), characters.end(), isHexDigitValue);
}

std::optional<QString> XetPointer::authURL(const QString& link)
{
    for (const QString& entry : sections(link)) {
        const qsizetype open = entry.indexOf(QLatin1Char('<'));
        if (open < 0)
            continue;
        const qsizetype close = entry.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            continue;
        const QString candidate = entry.mid(open + 1, close - open - 1);
        // Lower-casing and dropping spaces and quotes lets "; Rel = "xet-auth"" match the plain
        // form below. Only the parameters are changed; the address keeps its case.
        QString parameters = entry.mid(close + 1).toLower();
        parameters.remove(QLatin1Char(' ')).remove(QLatin1Char('"'));
        if (parameters.contains(QLatin1String("rel=xet-auth")) && candidate.startsWith(QLatin1String("https://")))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> XetPointer::readTokenURL(const QString& resolveURL)
{
    const QStringList parts = resolveURL.split(QLatin1Char('/'));
    const qsizetype at = parts.indexOf(QStringLiteral("resolve"), 5);
    if (at < 0 || at + 1 >= parts.size())
        return std::nullopt;
    const QString origin = parts.mid(0, at - 2).join(QLatin1Char('/'));
    const QString repository = parts[at - 2] + QLatin1Char('/') + parts[at - 1];
    const QString& revision = parts[at + 1];
    if (origin.isEmpty() || revision.isEmpty())
        return std::nullopt;
    return origin + QStringLiteral("/api/models/") + repository + QStringLiteral("/xet-read-token/") + revision;
}

std::optional<XetPointer> XetPointer::from(
    const std::optional<QString>& xetHash, const std::optional<QString>& link, const QString& resolveURL)
{
    if (!xetHash || !isFileID(*xetHash))
        return std::nullopt;
    if (link) {
        if (auto url = authURL(*link))
            return XetPointer{*xetHash, *url};
    }
    // Also reached when there is a link header but none of its entries fits.
    if (auto url = readTokenURL(resolveURL))
        return XetPointer{*xetHash, *url};
    return std::nullopt;
}

} // namespace kvt
