/*
 * Turns a whole recording into text with a single request to a cloud speech model. transcribe()
 * has requestBody() wrap the samples as JSON, posts that through CloudProvider and takes the text
 * out of the answer.
 */
#include "Speech/Cloud/CloudTranscription.h"

#include "Core/WaveEncoder.h"
#include "Core/ZindleError.h"
#include "Support/Json/Json.h"
#include "Support/Text/Characters.h"

using namespace Qt::StringLiterals;

namespace zindle {

QJsonObject CloudTranscription::requestBody(std::span<const float> samples, const QString& model)
{
    const QByteArray wav = WaveEncoder::encode(samples, 16000);
    QJsonObject body{
        {u"model"_s, model},
        {u"language"_s, u"en"_s},
        {u"input_audio"_s, QJsonObject{{u"data"_s, QString::fromLatin1(wav.toBase64())}, {u"format"_s, u"wav"_s}}},
    };
    // The body carries a temperature for these two models alone; any other model is sent none.
    if (model == u"openai/gpt-4o-transcribe" || model == u"openai/whisper-large-v3-turbo")
        body[u"temperature"_s] = 0;
    if (model == u"openai/gpt-4o-transcribe") {
        // The prompt sits under provider.options.openai, not beside the model at the top level.
        body[u"provider"_s] = QJsonObject{{u"options"_s,
            QJsonObject{{u"openai"_s,
                QJsonObject{{u"prompt"_s,
                    u"English speech, including quiet speech. Transcribe in English. Preserve occasional foreign "
                    u"phrases such as c'est la vie and déjà vu. Do not translate or add words for silence."_s}}}}}};
    }
    return body;
}

Task<QString> CloudTranscription::transcribe(CloudProvider provider, std::vector<float> samples)
{
    // Checked first, so that a managed provider costs neither the encoding nor an upload.
    if (provider.managed)
        throw ZindleError(u"Cloud speech disconnected. Please try again, or choose local dictation."_s);
    const QByteArray answer =
        co_await CloudProvider::post(provider, u"audio/transcriptions"_s, requestBody(samples, provider.speechModel));
    co_return CloudProvider::answerText(answer, u"The speech service sent an answer Zindle could not read."_s);
}

} // namespace zindle
