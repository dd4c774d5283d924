/*
 * Plays the server end of three speech-to-text WebSocket protocols and records what the client
 * did. listen() routes a path: the subclass's check() judges the handshake, then the accepted
 * socket becomes peer and its frames go to the virtual text() and binary(). These count audio,
 * note departures from the protocol in violations and answer through say(), with texts taken from
 * transcripts. A violation found in a frame does not close the connection. Two of the services
 * answer commit by commit, while the third sends its whole list when the client closes the stream.
 */
#include "SpeechServices.h"

#include "Support/Json/Json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

using Items = QList<std::pair<QString, QString>>;

// Keeps the query's order and any duplicates, so the checks below compare the order of the keys as
// well as their values.
Items itemsOf(const LoopbackRequest& handshake)
{
    return handshake.query.queryItems(QUrl::FullyDecoded);
}

QString described(const Items& items)
{
    QStringList parts;
    for (const auto& [name, value] : items)
        parts << name + u'=' + value;
    return parts.join(u'&');
}

std::optional<QJsonObject> objectOf(const QByteArray& frame)
{
    try {
        return parseJsonObject(frame);
    } catch (const JsonFailure&) {
        return std::nullopt;
    }
}

} // namespace

void LoopbackSpeechService::say(const QJsonObject& message) const
{
    sayRaw(writeJson(message));
}

// Sends the text without parsing it, so malformed JSON can go out too. Before a client connects,
// or once its socket is destroyed, peer is null and the text is dropped.
void LoopbackSpeechService::sayRaw(const QByteArray& text) const
{
    if (peer)
        peer->sendTextMessage(QString::fromUtf8(text));
}

void LoopbackSpeechService::listen(LoopbackServer& server, QString path, LoopbackServer::HandshakeCheck check)
{
    server.routeWebSocket(
        path,
        [this](QWebSocket* socket, const LoopbackRequest&) {
            // Set before accepted() runs, because a greeting sent from there goes out through
            // peer. A later connection takes this one's place.
            peer = socket;
            ++connections;
            // The socket is the context object, so these connections end with it; they also use
            // this service, which has to outlive them.
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                [this](const QString& frame) { text(frame.toUtf8()); });
            QObject::connect(
                socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray& frame) { binary(frame); });
            QObject::connect(socket, &QWebSocket::disconnected, socket,
                [this, socket] { clientCloseCode = int(socket->closeCode()); });
            accepted();
        },
        std::move(check));
}

void LoopbackSpeechService::countPcm(const QJsonValue& base64, QLatin1StringView what)
{
    if (!base64.isString()) {
        violation(QStringLiteral("%1 without base64 audio").arg(what));
        return;
    }
    // Without the abort option Qt skips characters that are not base64, and damaged audio would be
    // counted as good. An empty string decodes to no bytes and passes with 0 samples; 3200 bytes
    // add 1600.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() % 2 != 0)
        violation(QStringLiteral("%1 whose audio is not whole 16-bit samples in base64").arg(what));
    else
        samplesReceived += decoded.decoded.size() / 2;
}

// ElevenLabs

ElevenLabsLoopback::ElevenLabsLoopback(LoopbackServer& server, QString secret, Credential credential)
    : secret_(std::move(secret)), credential_(credential)
{
    listen(server, QStringLiteral("/v1/speech-to-text/realtime"),
        [this](const LoopbackRequest& handshake) { return check(handshake); });
}

// Returns 0 to accept the handshake, or the HTTP status to refuse it with. An unexpected query
// gives 400 and a violation; a wrong or missing credential gives 401 and leaves violations as they
// were.
int ElevenLabsLoopback::check(const LoopbackRequest& handshake) const
{
    Items expected{{u"audio_format"_s, u"pcm_16000"_s}, {u"commit_strategy"_s, u"manual"_s},
        {u"include_language_detection"_s, u"false"_s}, {u"include_timestamps"_s, u"false"_s},
        {u"language_code"_s, u"en"_s}, {u"model_id"_s, u"scribe_v2_realtime"_s}};
    Items items = itemsOf(handshake);
    // The token counts only as the last query item. It is taken off before the comparison;
    // anywhere else it stays in the list and makes the query differ from the expected one.
    const bool hasToken = !items.isEmpty() && items.last().first == u"token"_s;
    const QString token = hasToken ? items.takeLast().second : QString();
    const QByteArray key = handshake.header("xi-api-key");
    auto* self = const_cast<ElevenLabsLoopback*>(this);
    if (items != expected) {
        self->violation(u"the query "_s + described(itemsOf(handshake)));
        return 400;
    }
    if (hasToken && !key.isEmpty()) {
        self->violation(u"both a token and a key"_s);
        return 400;
    }
    if (credential_ == Credential::token)
        return hasToken && token == secret_ ? 0 : 401;
    return !hasToken && key == secret_.toUtf8() ? 0 : 401;
}

void ElevenLabsLoopback::accepted()
{
    if (startsSession)
        say({{u"message_type"_s, u"session_started"_s}, {u"session_id"_s, u"loopback"_s}});
}

void ElevenLabsLoopback::text(const QByteArray& frame)
{
    const std::optional<QJsonObject> message = objectOf(frame);
    if (!message) {
        violation(u"a frame that is not a JSON object"_s);
        return;
    }
    messages << *message;
    if (message->value(u"message_type"_s) != u"input_audio_chunk"_s || message->value(u"sample_rate"_s) != 16000 ||
        !message->value(u"commit"_s).isBool()) {
        violation(u"the message "_s + QString::fromUtf8(frame.left(200)));
        return;
    }
    countPcm(message->value(u"audio_base_64"_s), QLatin1StringView("an audio chunk"));
    if (!message->value(u"commit"_s).toBool())
        return;
    // The commit number picks the transcript, and it advances even when answers is false. With the
    // one transcript "hello", the first commit yields a partial and a committed "hello"; the
    // second reads past the end, gets an empty string and yields just an empty committed
    // transcript.
    const QString heard = transcripts.value(commits++);
    if (!answers)
        return;
    if (!heard.isEmpty())
        say({{u"message_type"_s, u"partial_transcript"_s}, {u"text"_s, heard}});
    say({{u"message_type"_s, u"committed_transcript"_s}, {u"text"_s, heard}});
}

// OpenAI

OpenAILoopback::OpenAILoopback(LoopbackServer& server, QString key, std::optional<QString> realtimeModel)
    : key_(std::move(key)), realtimeModel_(std::move(realtimeModel))
{
    listen(
        server, QStringLiteral("/v1/realtime"), [this](const LoopbackRequest& handshake) { return check(handshake); });
}

int OpenAILoopback::check(const LoopbackRequest& handshake) const
{
    const Items expected =
        realtimeModel_ ? Items{{u"model"_s, *realtimeModel_}} : Items{{u"intent"_s, u"transcription"_s}};
    if (itemsOf(handshake) != expected) {
        const_cast<OpenAILoopback*>(this)->violation(u"the query "_s + described(itemsOf(handshake)));
        return 400;
    }
    return handshake.header("Authorization") == "Bearer " + key_.toUtf8() ? 0 : 401;
}

// Until a session.update has arrived, any other message is a violation and is not acted on. A
// response.create is accepted only with a realtime model.
void OpenAILoopback::text(const QByteArray& frame)
{
    const std::optional<QJsonObject> message = objectOf(frame);
    if (!message) {
        violation(u"a frame that is not a JSON object"_s);
        return;
    }
    messages << *message;
    const QString type = message->value(u"type"_s).toString();
    if (type == u"session.update"_s)
        configure(*message);
    else if (!configured_)
        violation(type + u" before the session was configured"_s);
    else if (type == u"input_audio_buffer.append"_s) {
        const qsizetype before = samplesReceived;
        countPcm(message->value(u"audio"_s), QLatin1StringView("an append"));
        appendedSinceCommit_ += samplesReceived - before;
    } else if (type == u"input_audio_buffer.commit"_s)
        commit();
    else if (type == u"response.create"_s && realtimeModel_)
        respond(*message);
    else
        violation(u"the message "_s + QString::fromUtf8(frame.left(200)));
}

void OpenAILoopback::configure(const QJsonObject& update)
{
    const QJsonObject session = update.value(u"session"_s).toObject();
    const QJsonObject input = session.value(u"audio"_s).toObject().value(u"input"_s).toObject();
    const QJsonObject format = input.value(u"format"_s).toObject();
    const QString kind = realtimeModel_ ? u"realtime"_s : u"transcription"_s;
    // The audio must be 24 kHz PCM, and turn_detection must be present and null: leaving the key
    // out is a violation too.
    if (session.value(u"type"_s) != kind || format.value(u"type"_s) != u"audio/pcm"_s ||
        format.value(u"rate"_s) != 24000 || !input.contains(u"turn_detection"_s) ||
        !input.value(u"turn_detection"_s).isNull())
        violation(u"the session "_s + QString::fromUtf8(writeJson(update)));
    if (realtimeModel_ &&
        (session.value(u"model"_s) != *realtimeModel_ ||
            session.value(u"output_modalities"_s) != QJsonArray{u"text"_s}))
        violation(u"a realtime session that is not text-only for its model"_s);
    // Set even after a violation, so that one wrong field does not turn the messages after it into
    // violations as well.
    configured_ = true;
    if (startsSession)
        say({{u"type"_s, u"session.updated"_s}});
}

void OpenAILoopback::commit()
{
    // At 24000 samples a second, 2400 samples are 100 ms: 2400 pass and 2399 are a violation,
    // though the commit is still acknowledged.
    if (appendedSinceCommit_ < 2400)
        violation(QStringLiteral("a commit of %1 samples, under 100 ms").arg(appendedSinceCommit_));
    appendedSinceCommit_ = 0;
    // Item numbers start at 1 and transcripts at 0, so item_1 is answered with transcripts[0].
    // With a realtime model the acknowledgement is all that is sent here, and the text waits for
    // respond().
    const QString item = QStringLiteral("item_%1").arg(++commits);
    say({{u"type"_s, u"input_audio_buffer.committed"_s}, {u"item_id"_s, item}});
    if (!answers || realtimeModel_)
        return;
    const QString heard = transcripts.value(commits - 1);
    say({{u"type"_s, u"conversation.item.input_audio_transcription.delta"_s}, {u"item_id"_s, item},
        {u"delta"_s, heard}});
    say({{u"type"_s, u"conversation.item.input_audio_transcription.completed"_s}, {u"item_id"_s, item},
        {u"transcript"_s, heard}});
}

void OpenAILoopback::respond(const QJsonObject& request)
{
    const QJsonObject response = request.value(u"response"_s).toObject();
    const QString item = response.value(u"metadata"_s).toObject().value(u"transcription_item_id"_s).toString();
    const QJsonArray input = response.value(u"input"_s).toArray();
    const QJsonObject reference{{u"type"_s, u"item_reference"_s}, {u"id"_s, item}};
    if (!item.startsWith(u"item_"_s) || input != QJsonArray{reference} ||
        response.value(u"conversation"_s) != u"none"_s)
        violation(u"the response request "_s + QString::fromUtf8(writeJson(request)));
    if (!answers)
        return;
    // The item's number, not the order of the requests, picks the text: item_2 gives 2 - 1 and so
    // transcripts[1]. The metadata goes back as received, so the client can match the answer to
    // its item.
    const QString heard = transcripts.value(item.sliced(5).toInt() - 1);
    const QJsonObject part{{u"type"_s, u"text"_s}, {u"text"_s, heard}};
    say({{u"type"_s, u"response.done"_s},
        {u"response"_s,
            QJsonObject{{u"status"_s, u"completed"_s}, {u"metadata"_s, response.value(u"metadata"_s)},
                {u"output"_s, QJsonArray{QJsonObject{{u"content"_s, QJsonArray{part}}}}}}}});
}

// Deepgram

DeepgramLoopback::DeepgramLoopback(LoopbackServer& server, QString key) : key_(std::move(key))
{
    listen(server, QStringLiteral("/v1/listen"), [this](const LoopbackRequest& handshake) { return check(handshake); });
}

int DeepgramLoopback::check(const LoopbackRequest& handshake) const
{
    const Items expected{{u"channels"_s, u"1"_s}, {u"encoding"_s, u"linear16"_s}, {u"endpointing"_s, u"300"_s},
        {u"filler_words"_s, u"false"_s}, {u"interim_results"_s, u"true"_s}, {u"language"_s, u"en"_s},
        {u"model"_s, u"nova-3"_s}, {u"punctuate"_s, u"true"_s}, {u"sample_rate"_s, u"16000"_s}};
    if (itemsOf(handshake) != expected) {
        const_cast<DeepgramLoopback*>(this)->violation(u"the query "_s + described(itemsOf(handshake)));
        return 400;
    }
    return handshake.header("Authorization") == "Token " + key_.toUtf8() ? 0 : 401;
}

QJsonObject DeepgramLoopback::finalResult(const QString& transcript, double start, bool speechFinal)
{
    return {{u"type"_s, u"Results"_s}, {u"start"_s, start}, {u"duration"_s, 1.0}, {u"is_final"_s, true},
        {u"speech_final"_s, speechFinal},
        {u"channel"_s,
            QJsonObject{
                {u"alternatives"_s, QJsonArray{QJsonObject{{u"transcript"_s, transcript}, {u"confidence"_s, 0.98}}}}}}};
}

// Bare PCM, two bytes a sample. An odd frame is a violation and its last byte is not counted: 3201
// bytes add 1600.
void DeepgramLoopback::binary(const QByteArray& frame)
{
    if (frame.size() % 2 != 0)
        violation(u"audio that is not whole 16-bit samples"_s);
    samplesReceived += frame.size() / 2;
}

void DeepgramLoopback::text(const QByteArray& frame)
{
    if (frame != R"({"type":"CloseStream"})") {
        violation(u"the message "_s + QString::fromUtf8(frame.left(200)));
        return;
    }
    messages << parseJsonObject(frame);
    if (!answers)
        return;
    // The results go out together, with starts 0, 1, 2 and so on, and the metadata comes last.
    // With no transcripts the metadata is the whole reply.
    for (qsizetype index = 0; index < transcripts.size(); ++index)
        say(finalResult(transcripts[index], double(index)));
    say({{u"type"_s, u"Metadata"_s}, {u"request_id"_s, u"loopback"_s}});
}

} // namespace zindle::testing
