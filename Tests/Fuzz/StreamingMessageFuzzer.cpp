// Any messages from a streaming speech service leave each service's transcript readable: every message is taken or
// refused with a sentence, and the text so far can always be read. The input is split into messages at line
// breaks; each service reads them in turn, as its run does until the first refusal.

#include "Speech/Streaming/OpenAITranscript.h"
#include "Speech/Streaming/RealtimeTextTranscriptionSocket.h"
#include "Speech/Streaming/ScribeTranscript.h"
#include "Speech/Streaming/ServiceText.h"
#include "Speech/Streaming/StreamingTranscript.h"
#include "Support/Async/Failure.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

using namespace zindle;

// How the ElevenLabs and OpenAI runs take a message: a JSON object, with a string "type" for OpenAI.
std::optional<QJsonObject> objectOf(const QByteArray& message, bool typed)
{
    const QJsonValue value = ServiceText::readMessage(message);
    if (!value.isObject() || (typed && !value.toObject().value(QLatin1StringView("type")).isString()))
        return std::nullopt;
    return value.toObject();
}

void readAsDeepgram(const QList<QByteArray>& messages)
{
    StreamingTranscript transcript;
    for (const QByteArray& message : messages) {
        try {
            if (transcript.consume(message).finished)
                break;
        } catch (const Failure&) {
            break;
        }
        transcript.text();
    }
}

void readAsElevenLabs(const QList<QByteArray>& messages)
{
    ScribeTranscript transcript;
    transcript.expected = 3;
    try {
        for (const QByteArray& message : messages) {
            const std::optional<QJsonObject> object = objectOf(message, false);
            if (!object)
                break;
            transcript.consume(*object);
            transcript.preview();
        }
    } catch (const Failure&) {}
    transcript.finished = true;
    transcript.result();
}

void readAsOpenAI(const QList<QByteArray>& messages)
{
    OpenAITranscriptProgress progress;
    progress.expected = 3;
    try {
        for (const QByteArray& message : messages) {
            std::optional<QJsonObject> event = objectOf(message, true);
            if (!event)
                break;
            // The realtime text socket stands a completed transcription in for each finished response.
            if (event->value(QLatin1StringView("type")) == QLatin1StringView("response.done"))
                event = RealtimeTextTranscriptionSocket::completedEvent(*event);
            progress.consume(*event, [](const QString&) {});
            progress.transcript.prefix();
        }
    } catch (const Failure&) {}
    progress.finished = true;
    progress.result();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("zindle.*=false"));
        return true;
    }();
    (void)quiet;
    const QList<QByteArray> messages = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    readAsDeepgram(messages);
    readAsElevenLabs(messages);
    readAsOpenAI(messages);
    return 0;
}
