#pragma once
// The text of one OpenAI realtime run, assembled from the service's events: the committed items in the order the
// service acknowledged them, each item's completed transcript, and the deltas of items not yet complete. The final
// text is the completed items in commit order up to the first that is missing, so events that come out of order
// still give the spoken order. Any thread, one owner.

#include <QHash>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace zindle {

struct OpenAITranscript
{
    QStringList committed; // item ids, each once
    QHash<QString, QString> completed; // trimmed
    QHash<QString, QString> partial;

    // Applies one event; "error" and failed events throw the service's sentence.
    void consume(const QJsonObject& event);

    QString preview() const;
    QString prefix() const;
    qsizetype completedCommits() const;
};

// The sentence for an "error" or failed event, with anything shaped like a secret key left out.
QString openAIFailureSentence(const QJsonObject& event);

// The transcript that the sender and the receiver of one run share. Main thread.
class OpenAITranscriptProgress
{
public:
    // Applies `event`, tells `onPause` of a changed, non-empty preview, and returns the text once complete.
    std::optional<QString> consume(const QJsonObject& event, const std::function<void(const QString&)>& onPause);
    // The text once the audio has ended and every commit has its transcript.
    std::optional<QString> result() const;

    OpenAITranscript transcript;
    int expected = 0; // commits the sender decided to send
    bool finished = false; // the sender has sent its last commit
};

} // namespace zindle
