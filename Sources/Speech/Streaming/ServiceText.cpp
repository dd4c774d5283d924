/*
 * Reads, joins and filters the text that the streaming services send.
 */
#include "Speech/Streaming/ServiceText.h"

#include "Support/Json/Json.h"

namespace zindle::ServiceText {

QJsonValue readMessage(QByteArrayView message)
{
    return readServiceAnswer(QStringLiteral("The speech service sent an answer Zindle could not read."),
        [message] { return parseJsonValue(message); });
}

QString joinedNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        // Skipping empty parts avoids double spaces: "a", "" and "b" give "a b".
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(u' ');
}

QString wordCharacters(const QString& code)
{
    QString kept;
    // Walking code points rather than UTF-16 units keeps a letter outside the basic plane whole;
    // "auth-error_1" becomes "autherror_1".
    for (const char32_t point : code.toUcs4()) {
        if (QChar::isLetterOrNumber(point) || point == U'_')
            kept.append(QString::fromUcs4(&point, 1));
    }
    return kept;
}

} // namespace zindle::ServiceText
