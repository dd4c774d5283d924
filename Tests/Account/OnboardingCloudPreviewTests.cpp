/*
 * Checks the practice preview, which posts a short recording to the backend and returns the raw
 * and cleaned text with timings. The preview takes its key and address from the API client but
 * sends over a separate HTTP session that refuses cookies, and keeps its installation value in the
 * settings file. Slow answers are cut into pieces with pauses on the test clock, which lets the
 * tests tell the limit on silence from the limit on the whole exchange.
 */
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

// `session` is a different HTTP session from the one inside `api`; the cookie test depends on the
// two being separate.
class PracticePreview : public testing::AccountFixture
{
protected:
    // The answer comes in `pieces`, each after `pause`.
    void answer(QByteArray body, int status = 200, Clock::Duration pause = {}, int pieces = 2)
    {
        backend.server.route(
            "POST", u'/' + BackendPath::onboardingDictate, [body, status, pause, pieces](const LoopbackRequest&) {
                LoopbackResponse response = LoopbackResponse::json(body, status);
                // Without a pause the answer goes out in one piece, whatever `pieces` says.
                response.pieces = pause.count() ? pieces : 1;
                response.pause = pause;
                // Every answer tries to set a cookie, so any later preview request would show it
                // if the session had kept it.
                response.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "visitor=v1; Path=/"));
                return response;
            });
    }

    // Runs the clock in steps of `step` while a slow answer comes; whether it arrived.
    bool arrivesWithin(Clock::Duration total, Clock::Duration step)
    {
        // Earlier requests in the same test are counted first, so the wait below ends on the new
        // one and not on an old one.
        const qsizetype before = backend.server.requests().size();
        Spawned<OnboardingCloudResult> slow = spawn(preview.run(samples, OnboardingLesson::email));
        runUntil([&] { return backend.server.requests().size() > before; });
        // Each round waits until a timer stands at exactly now plus the idle limit, which shows
        // that the last piece was processed. Advancing sooner could run into the older timer and
        // end a steady answer by mistake.
        for (Clock::Duration ran{0}; ran < total && !slow.isDone(); ran += step) {
            // The idle limit starts again once what came so far has reached the preview.
            runUntil(
                [&] { return slow.isDone() || clock.hasTimerAt(clock.now() + OnboardingCloudPreview::idleLimit); });
            clock.advance(step);
        }
        runUntil([&] { return slow.isDone(); });
        try {
            return !slow.result().raw.isEmpty();
        } catch (const NetworkFailure&) {
            // Only a network failure counts as not arriving; any other exception passes through
            // and fails the test.
            return false;
        }
    }

    TemporaryFolder folder{u"preview-"_s};
    SettingsFile settings{folder.filePath(u"settings.json"_s)};
    HttpClient session{HttpCookies::refused};
    OnboardingCloudPreview preview{api, session, settings};
    // At the 16,000 samples a second checked below, 1600 samples are a tenth of a second of sound.
    const std::vector<float> samples = std::vector<float>(1600, 0.25f);
};

TEST_F(PracticePreview, postsTheRecordingWithTheClientKeyAndTheInstallation)
{
    // Signed in on purpose: a missing Authorization header would prove nothing if there were no
    // token to send.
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
    // A 44-byte header and two bytes for each sample: 44 + 3200 = 3244 bytes.
    EXPECT_EQ(wav.size(), 44 + 1600 * 2);
    // The sample rate stands at byte 24 of a WAV header, little-endian.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16'000u);
    const QString installation = body.string("installation"_L1);
    EXPECT_EQ(settings.string("onboarding.preview.installation"_L1), installation);

    answer(R"({"raw":"hello","speech_ms":1,"rewrite_ms":0,"total_ms":1})");
    // An answer without cleaned text is valid and gives nullopt, while the second request must
    // repeat the installation value saved by the first.
    EXPECT_EQ(runTask(preview.run(samples, OnboardingLesson::email)).cleaned, std::nullopt);
    EXPECT_EQ(
        JsonReader(parseJsonObject(backend.server.requests().last().body)).string("installation"_L1), installation);
}

TEST_F(PracticePreview, failsWithAClearSentence)
{
    const QString unreadable = u"The Zindle service sent an answer that could not be read. Please try again."_s;
    // Not JSON, no timings, and a raw text that is a number: each makes the whole answer
    // unreadable.
    for (const QByteArray& body :
        {"not json"_ba, R"({"raw":"x"})"_ba, R"({"raw":1,"speech_ms":1,"rewrite_ms":1,"total_ms":1})"_ba}) {
        answer(body);
        EXPECT_EQ(sentenceOf(preview.run(samples, OnboardingLesson::email)), unreadable) << body.toStdString();
    }
    answer("{}", 429);
    EXPECT_EQ(
        sentenceOf(preview.run(samples, OnboardingLesson::email)), u"Please wait a moment before trying again."_s);

    // The pause of 40 s is longer than the 35 s allowed without data, so the idle limit ends the
    // exchange before the rest arrives.
    answer(R"({"raw":"late","speech_ms":1,"rewrite_ms":1,"total_ms":1})", 200, std::chrono::seconds(40));
    Spawned<OnboardingCloudResult> slow = spawn(preview.run(samples, OnboardingLesson::selection));
    ASSERT_TRUE(runUntil([&] { return backend.server.openConnections() == 1; }));
    clock.advance(OnboardingCloudPreview::idleLimit);
    ASSERT_TRUE(runUntil([&] { return slow.isDone(); }));
    EXPECT_THROW(slow.result(), NetworkFailure);
}

TEST_F(PracticePreview, goesOutOnTheSharedSessionWithItsLimits)
{
    const QByteArray late = R"({"raw":"late","speech_ms":1,"rewrite_ms":1,"total_ms":1})";
    // A steady answer outlasts the 35 s without data; the session ends any exchange after 90 s.
    answer(late, 200, std::chrono::seconds(20), 4);
    // Four pieces 20 s apart need at most 80 s, and no gap reaches 35 s, so neither limit is met.
    EXPECT_TRUE(arrivesWithin(std::chrono::seconds(80), std::chrono::seconds(20)));
    // Gaps of 30 s stay under the idle limit, but five of them would take 150 s, so only the 90 s
    // for the whole exchange can stop this one.
    answer(late, 200, std::chrono::seconds(30), 5);
    EXPECT_FALSE(arrivesWithin(OnboardingCloudPreview::wholeLimit, std::chrono::seconds(30)));

    // Cookies that the backend sets stay with neither the preview nor the backend client's own session.
    backend.server.route("GET", u'/' + BackendPath::config, [](const LoopbackRequest&) {
        LoopbackResponse response = LoopbackResponse::json("{}");
        response.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "client=c1; Path=/"));
        return response;
    });
    runTask(api.request(BackendPath::config));
    answer(late);
    runTask(preview.run(samples, OnboardingLesson::email));
    // The first run receives the cookie and the second would send it back, so a single run could
    // not show that it was refused.
    runTask(preview.run(samples, OnboardingLesson::email));
    EXPECT_TRUE(backend.server.requests().last().header("Cookie").isEmpty());
    runTask(api.request(BackendPath::config));
    EXPECT_EQ(backend.server.requests().last().header("Cookie"), "client=c1") << "the backend client keeps its own";
}

} // namespace
} // namespace zindle
