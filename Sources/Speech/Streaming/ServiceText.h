#pragma once
// Text that the streaming services' transcripts share: reading a message, joining segments, telling a preview that a
// message changed, and a code the service sent made safe to show in a sentence. Any thread.

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>

namespace zindle::ServiceText {

// The JSON of one message from the service. Text that is not JSON fails with a sentence about the service, not the
// parser's, which goes to the log.
QJsonValue readMessage(QByteArrayView message);
// The non-empty parts, one space apart.
QString joinedNonEmpty(const QStringList& parts);
// Only the letters, digits and underscores of a code the service sent, so that it cannot carry anything else into a
// sentence that is shown.
QString wordCharacters(const QString& code);

// Feeds one message to the transcript and tells `onPreview` the preview whenever the message changed it to a text.
template <typename Transcript>
void consumeTellingPreview(
    Transcript& transcript, const QJsonObject& message, const std::function<void(const QString&)>& onPreview)
{
    const QString before = transcript.preview();
    transcript.consume(message);
    const QString after = transcript.preview();
    if (after != before && !after.isEmpty() && onPreview)
        onPreview(after);
}

} // namespace zindle::ServiceText
