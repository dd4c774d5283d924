#include "Speech/Streaming/ServiceText.h"

namespace zindle::ServiceText {

QString joinedNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(u' ');
}

QString wordCharacters(const QString& code)
{
    QString kept;
    for (const char32_t point : code.toUcs4()) {
        if (QChar::isLetterOrNumber(point) || point == U'_')
            kept.append(QString::fromUcs4(&point, 1));
    }
    return kept;
}

} // namespace zindle::ServiceText
