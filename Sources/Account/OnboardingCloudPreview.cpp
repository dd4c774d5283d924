/*
 * Turns one recording into one request and one result. run() encodes the samples as a wave, puts
 * them in the JSON body as base64 with the lesson and the installation id, awaits the backend and
 * lets resultOf() read the answer. The id is made on first need and kept in the settings file.
 */
#include "Account/OnboardingCloudPreview.h"

#include "Account/CustomerAPI.h"

#include "Core/WaveEncoder.h"
#include "Core/ZindleError.h"
#include "Storage/SettingsFile.h"
#include "Support/Json/Json.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(previewLog, "zindle.onboarding")

constexpr auto installationKey = "onboarding.preview.installation"_L1;
constexpr quint32 sampleRate = 16'000;

OnboardingCloudResult resultOf(const QByteArray& answer)
{
    const JsonReader reply(parseJsonObject(answer));
    return {
        .raw = reply.string("raw"_L1),
        .cleaned = reply.optionalString("cleaned"_L1),
        .speechMS = reply.integer("speech_ms"_L1),
        .rewriteMS = reply.integer("rewrite_ms"_L1),
        .totalMS = reply.integer("total_ms"_L1),
    };
}

} // namespace

OnboardingCloudPreview::OnboardingCloudPreview(CustomerAPI& api, HttpClient& session, SettingsFile& settings)
    : api_(api), session_(session), settings_(settings)
{}

Task<OnboardingCloudResult> OnboardingCloudPreview::run(std::vector<float> samples, OnboardingLesson lesson)
{
    const QJsonObject body{
        {u"audio"_s, QString::fromLatin1(WaveEncoder::encode(samples, sampleRate).toBase64())},
        {u"lesson"_s, rawValue(lesson)},
        {u"installation"_s, installationId()},
    };
    const QByteArray answer = co_await api_.request(BackendPath::onboardingDictate, body, {},
        BackendTransport{.session = &session_, .timeout = wholeLimit, .idleTimeout = idleLimit});
    // Only the reading is inside the try: failures of the request itself pass through with their
    // own sentences, while the parser's detail goes to the log and the user gets a plain sentence.
    try {
        co_return resultOf(answer);
    } catch (const JsonFailure& failure) {
        qCWarning(previewLog) << "The practice preview's answer could not be read:" << failure.sentence();
        throw ZindleError(u"The Zindle service sent an answer that could not be read. Please try again."_s);
    }
}

QString OnboardingCloudPreview::installationId()
{
    // An empty stored id counts as none, and a fresh one is then written over it.
    if (const std::optional<QString> stored = settings_.string(installationKey); stored && !stored->isEmpty())
        return *stored;
    const QString id = storedUuid(QUuid::createUuid());
    settings_.setString(installationKey, id);
    return id;
}

} // namespace zindle
