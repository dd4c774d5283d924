#pragma once
// Loopback stand-ins for the three streaming speech services, each on a LoopbackServer. Each plays its service's
// side of the protocol: it checks the handshake's path, query and authorisation (a wrong key is refused with 401,
// like the service; a wrong path or query is a violation and refused with 400), checks the framing of every message
// the client sends, and answers with the transcripts a test gives it, one per committed segment. What does not
// follow the protocol lands in `violations`, which a passing exchange leaves empty. For cases the script does not
// cover (malformed or out-of-order events, a drop mid-sentence) a test writes to `peer` itself. Main thread only.

#include "LoopbackServer.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>

#include <optional>

namespace zindle::testing {

class LoopbackSpeechService
{
public:
    QStringList transcripts; // what the service hears, one text per committed segment
    bool startsSession = true; // false: the service accepts the connection and never says a word
    bool answers = true; // false: it takes the audio but never transcribes it

    QStringList violations;
    QPointer<QWebSocket> peer; // the accepted connection, while it lasts
    int connections = 0;
    std::optional<int> clientCloseCode; // once the client has closed
    qsizetype samplesReceived = 0; // at the rate the service takes
    int commits = 0;
    QList<QJsonObject> messages; // every JSON message the client sent, in order

    // Sends a text frame, as the service would.
    void say(const QJsonObject& message) const;
    void sayRaw(const QByteArray& text) const;

protected:
    LoopbackSpeechService() = default;
    void listen(LoopbackServer& server, QString path, LoopbackServer::HandshakeCheck check);
    void violation(QString what) { violations << std::move(what); }
    // Decodes base64 PCM and counts its samples; a violation if it is not whole 16-bit samples.
    void countPcm(const QJsonValue& base64, QLatin1StringView what);

    virtual void accepted() {}
    virtual void text(const QByteArray& frame) = 0;
    virtual void binary(const QByteArray& frame) = 0;
};

// ElevenLabs realtime speech-to-text, with the user's key in "xi-api-key" or a single-use token in the query.
class ElevenLabsLoopback final : public LoopbackSpeechService
{
public:
    enum class Credential { key, token };
    ElevenLabsLoopback(LoopbackServer& server, QString secret, Credential credential = Credential::key);

private:
    void accepted() override;
    void text(const QByteArray& frame) override;
    void binary(const QByteArray&) override { violation(QStringLiteral("a binary frame")); }
    int check(const LoopbackRequest& handshake) const;

    QString secret_;
    Credential credential_;
};

// OpenAI realtime, for transcription or, with a realtime model, as the text-only transcriber that answers each
// committed item's "response.create".
class OpenAILoopback final : public LoopbackSpeechService
{
public:
    OpenAILoopback(LoopbackServer& server, QString key, std::optional<QString> realtimeModel = {});

private:
    void text(const QByteArray& frame) override;
    void binary(const QByteArray&) override { violation(QStringLiteral("a binary frame")); }
    int check(const LoopbackRequest& handshake) const;
    void configure(const QJsonObject& update);
    void commit();
    void respond(const QJsonObject& request);

    QString key_;
    std::optional<QString> realtimeModel_;
    bool configured_ = false;
    qsizetype appendedSinceCommit_ = 0;
};

// Deepgram live transcription: binary PCM, then "CloseStream", answered with the final results and the metadata.
class DeepgramLoopback final : public LoopbackSpeechService
{
public:
    DeepgramLoopback(LoopbackServer& server, QString key);

    static QJsonObject finalResult(const QString& transcript, double start, bool speechFinal = true);

private:
    void text(const QByteArray& frame) override;
    void binary(const QByteArray& frame) override;
    int check(const LoopbackRequest& handshake) const;

    QString key_;
};

} // namespace zindle::testing
