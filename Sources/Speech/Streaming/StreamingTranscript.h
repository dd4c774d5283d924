#pragma once
// The final results of one Deepgram stream, by the start time of each segment, and the reading of each message the
// service sends. Interim results change nothing; a final result replaces any earlier one with the same start. Any
// thread, one owner.

#include <QByteArray>
#include <QString>

#include <map>

namespace zindle {

class StreamingTranscript
{
public:
    struct Reading
    {
        bool finished = false; // the service has sent everything it will
        bool pause = false; // the speaker paused after a final segment
    };

    // Throws ZindleError for a message that is not one of the service's, UnreadableAnswer for one that is not JSON.
    Reading consume(QByteArrayView message);
    // The non-empty segments in order of their start, one space apart.
    QString text() const;

private:
    std::map<double, QString> segments_;
};

} // namespace zindle
