#include "AccountFixture.h"

#include "Account/OnboardingCloudPreview.h"

#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QtEndian>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::LoopbackBackend;
using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::runTask;
using testing::runUntil;
using testing::sentenceOf;

class PracticePreview : public testing::AccountFixture
{
protected:
    void answer(QByteArray body, int status = 200, Clock::Duration pause = {})
    {
        backend.server.route(
            "POST", u'/' + BackendPath::onboardingDictate, [body, status, pause](const LoopbackRequest&) {
                LoopbackResponse response = LoopbackResponse::json(body, status);
                response.pieces = pause.count() ? 2 : 1;
                response.pause = pause;
                return response;
            });
    }

    TemporaryFolder folder{u"preview-"_s};
    SettingsFile settings{folder.filePath(u"settings.json"_s)};
    OnboardingCloudPreview preview{api, settings};
    const std::vector<float> samples = std::vector<float>(1600, 0.25f);
};

TEST_F(PracticePreview, postsTheRecordingWithTheClientKeyAndTheInstallation)
{
    signIn();
    answer(
        R"({"raw":"um send it to ada","cleaned":"Send it to Ada.","speech_ms":420,"rewrite_ms":310,"total_ms":780})");
    EXPECT_EQ(runTask(preview.run(samples, OnboardingLesson::correction)),
        (OnboardingCloudResult{u"um send it to ada"_s, u"Send it to Ada."_s, 420, 310, 780}));

    const LoopbackRequest request = backend.server.requests().last();
    EXPECT_EQ(request.header("apikey"), LoopbackBackend::clientKey);
    EXPECT_TRUE(request.header("Authorization").isEmpty()) << "the preview needs no sign-in";
    const JsonReader body(parseJsonObject(request.body));
    EXPECT_EQ(body.string("lesson"_L1), u"correction"_s);
    const QByteArray wav = QByteArray::fromBase64(body.string("audio"_L1).toLatin1());
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.size(), 44 + 1600 * 2);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16'000u);
    const QString installation = body.string("installation"_L1);
    EXPECT_EQ(settings.string("onboarding.preview.installation"_L1), installation);

    answer(R"({"raw":"hello","speech_ms":1,"rewrite_ms":0,"total_ms":1})");
    EXPECT_EQ(runTask(preview.run(samples, OnboardingLesson::email)).cleaned, std::nullopt);
    EXPECT_EQ(
        JsonReader(parseJsonObject(backend.server.requests().last().body)).string("installation"_L1), installation);
}

TEST_F(PracticePreview, failsWithAClearSentence)
{
    const QString unreadable = u"The Zindle service sent an answer that could not be read. Please try again."_s;
    for (const QByteArray& body :
        {"not json"_ba, R"({"raw":"x"})"_ba, R"({"raw":1,"speech_ms":1,"rewrite_ms":1,"total_ms":1})"_ba}) {
        answer(body);
        EXPECT_EQ(sentenceOf(preview.run(samples, OnboardingLesson::email)), unreadable) << body.toStdString();
    }
    answer("{}", 429);
    EXPECT_EQ(
        sentenceOf(preview.run(samples, OnboardingLesson::email)), u"Please wait a moment before trying again."_s);

    answer(R"({"raw":"late","speech_ms":1,"rewrite_ms":1,"total_ms":1})", 200, std::chrono::seconds(40));
    Spawned<OnboardingCloudResult> slow = spawn(preview.run(samples, OnboardingLesson::selection));
    ASSERT_TRUE(runUntil([&] { return backend.server.openConnections() == 1; }));
    clock.advance(OnboardingCloudPreview::limit);
    ASSERT_TRUE(runUntil([&] { return slow.isDone(); }));
    EXPECT_THROW(slow.result(), NetworkFailure);
}

} // namespace
} // namespace zindle
