#pragma once
// The exchange with the cloud model that decides what spoken words mean for a selection: an edit of it, new text
// that replaces it, or a request to clarify. Builds the model's input and checks its reply. Pure; any thread.

#include <QString>

namespace zindle::VoiceSelectionEditor {

struct Output
{
    QString operation; // "edit" or "replace"
    QString text; // the new text for the selection, as the model wrote it
    bool operator==(const Output&) const = default;
};

// The JSON object {"selected_text", "spoken_words"} as UTF-8; throws ZindleError for a passage that is too long.
QByteArray input(QStringView selection, QStringView spoken);
// Throws ZindleError with the sentence to show when the reply cannot be used.
Output decode(QStringView reply);

} // namespace zindle::VoiceSelectionEditor
