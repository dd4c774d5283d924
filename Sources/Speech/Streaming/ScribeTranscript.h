#pragma once
// The transcript of one ElevenLabs run: the committed segments in the order they came back, the partial text of the
// open segment, and how many commits the service still owes. The result exists only once the audio has ended and
// every commit is answered, so a run never returns part of a dictation as the whole. Any thread, one owner.

#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace zindle {

struct ScribeTranscript
{
    QStringList segments; // trimmed, empty ones included
    QString partial;
    int expected = 0; // commits sent
    bool finished = false; // the audio has ended and its last commit is sent

    // Applies one message of the service; a failing message changes nothing.
    void consume(const QJsonObject& message);

    QString preview() const;
    std::optional<QString> result() const;
};

// The transcript that the sender and the receiver of one run share. Main thread.
class ScribeProgress
{
public:
    // Applies `message`, tells `update` of a changed, non-empty preview, and returns the result once complete.
    std::optional<QString> consume(const QJsonObject& message, const std::function<void(const QString&)>& update);

    ScribeTranscript transcript;
};

} // namespace zindle
