#pragma once
// Text that the streaming services' transcripts share: joining segments, and a code the service sent made safe to
// show in a sentence. Any thread.

#include <QString>
#include <QStringList>

namespace zindle::ServiceText {

// The non-empty parts, one space apart.
QString joinedNonEmpty(const QStringList& parts);
// Only the letters, digits and underscores of a code the service sent, so that it cannot carry anything else into a
// sentence that is shown.
QString wordCharacters(const QString& code);

} // namespace zindle::ServiceText
