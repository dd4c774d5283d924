/*
 * Drives the analytics client against two loopback servers, the account backend that hands out its
 * configuration and an ingest that receives its batches, on a clock the tests move by hand. A test
 * stores the user's choice, starts the client and lets it settle, then captures events and either
 * advances the clock by the upload interval or captures a full batch. What the ingest received is
 * parsed back into events and compared. Clients built in a test share the fixture's settings file,
 * so one stored choice governs them all.
 */
#include "AccountFixture.h"

#include "Account/ProductAnalytics.h"

#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::runPending;
using testing::runUntil;

class Analytics : public testing::AccountFixture
{
protected:
    Analytics()
    {
        // The handler reads ingestStatus when a request arrives, so a test can choose the answer
        // after the fixture is built.
        ingest.route(
            "POST", u"/batch", [this](const LoopbackRequest&) { return LoopbackResponse::json("{}", ingestStatus); });
    }

    // Nothing may still be on its way when the client goes.
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the client, the ingest and the
        // settings all still exist while this waits.
        EXPECT_TRUE(runUntil([&] { return !analytics.uploading() && !analytics.starting(); }));
    }

    // Stores the choice before start, because start without it asks the backend for nothing. A
    // failed ASSERT leaves just this helper, and the calling test goes on.
    void optIn(ProductAnalytics& client)
    {
        settings.setBoolean("analytics.enabled.v1"_L1, true);
        client.start();
        ASSERT_TRUE(runUntil([&] { return !client.starting(); }));
    }

    // Joins the batches received so far into one list in order of arrival. Nothing is cleared
    // between calls, so a second upload adds to the first.
    std::vector<QJsonObject> uploaded()
    {
        std::vector<QJsonObject> events;
        for (const LoopbackRequest& request : ingest.requestsFor(u"/batch")) {
            const QJsonObject body = parseJsonObject(request.body);
            EXPECT_EQ(body[u"api_key"_s].toString(), u"ingest-token"_s);
            for (const QJsonObject& event : jsonObjects(body[u"batch"_s].toArray()))
                events.push_back(event);
        }
        return events;
    }

    TemporaryFolder folder{u"analytics-"_s};
    SettingsFile settings{folder.filePath(u"settings.json"_s)};
    LoopbackServer ingest;
    int ingestStatus = 200;
    // Declared last because its initialiser uses settings and ingest, and so that it is destroyed
    // before them.
    ProductAnalytics analytics{api, settings, ingest.url(u"")};
};

TEST_F(Analytics, doesNothingUnlessTheUserOptedIn)
{
    analytics.start();
    // A missing choice and a stored false must both keep start away from the backend.
    settings.setBoolean("analytics.enabled.v1"_L1, false);
    analytics.start();
    runPending();
    analytics.capture(u"dictation_started"_s);
    EXPECT_FALSE(analytics.configured());
    EXPECT_EQ(analytics.queued(), 0);
    EXPECT_TRUE(backend.server.requests().isEmpty());

    optIn(analytics);
    EXPECT_TRUE(analytics.configured());
    // The choice changes behind the client's back here: it is configured and running, yet capture
    // must still see the new value.
    settings.setBoolean("analytics.enabled.v1"_L1, false);
    analytics.capture(u"dictation_started"_s);
    EXPECT_EQ(analytics.queued(), 0);
}

TEST_F(Analytics, staysUnconfiguredWithoutAnIngestOrAToken)
{
    ProductAnalytics nowhere(api, settings, {});
    settings.setBoolean("analytics.enabled.v1"_L1, true);
    nowhere.start();
    runPending();
    EXPECT_TRUE(backend.server.requests().isEmpty());
    // Removed before the client first starts, so the configuration it fetches has no token
    // although the user opted in.
    backend.config.remove(u"analytics_token"_s);
    optIn(analytics);
    EXPECT_FALSE(analytics.configured());
    analytics.capture(u"dictation_started"_s);
    // A full interval passes, so an upload that had been scheduled by mistake would show up.
    clock.advance(ProductAnalytics::uploadInterval);
    runPending();
    EXPECT_TRUE(ingest.requests().isEmpty());
}

TEST_F(Analytics, sendsAllowedEventsWithTheirClampedTimingsAndNoPerson)
{
    optIn(analytics);
    // One value for each side of the range: 812 passes unchanged, -5 becomes 0 and 900000 becomes
    // 600000.
    analytics.capture(u"dictation_completed"_s,
        {.route = u"api"_s, .durationMS = 812, .speechMS = -5, .cleanupMS = 900'000, .delivered = true});
    // An unknown route costs the event its route property, not its place in the queue. The next
    // two captures are refused, so four calls leave two events.
    analytics.capture(u"local_fallback"_s, {.route = u"somewhere"_s});
    analytics.capture(u"dictation_text"_s, {.route = u"local"_s});
    analytics.capture(u"onboarding_step"_s, {.step = u"welcome"_s, .practiced = true});
    EXPECT_EQ(analytics.queued(), 2);
    // Stops one millisecond short of the interval, to show that the next millisecond is what sends
    // the batch.
    clock.advance(ProductAnalytics::uploadInterval - std::chrono::milliseconds(1));
    runPending();
    EXPECT_TRUE(ingest.requests().isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(runUntil([&] { return ingest.requests().size() == 1; }));

    const std::vector<QJsonObject> events = uploaded();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][u"event"_s].toString(), u"dictation_completed"_s);
    EXPECT_EQ(writeJson(events[0][u"properties"_s].toObject()),
        R"({"$geoip_disable":true,"$process_person_profile":false,"cleanup_ms":600000,"delivered":true,"release_to_output_ms":812,"route":"api","speech_ms":0})");
    EXPECT_EQ(
        writeJson(events[1][u"properties"_s].toObject()), R"({"$geoip_disable":true,"$process_person_profile":false})");
    EXPECT_EQ(events[0][u"timestamp"_s].toString(), u"2026-03-14T09:30:00.000Z"_s);
    const QString id = events[0][u"distinct_id"_s].toString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(events[1][u"distinct_id"_s].toString(), id);

    analytics.reset();
    // The clock stands still here, so a full batch is what triggers this upload.
    for (int index = 0; index < ProductAnalytics::batchSize; ++index)
        analytics.capture(u"dictation_started"_s);
    ASSERT_TRUE(runUntil([&] { return ingest.requests().size() == 2; })) << "ten events go out at once";
    EXPECT_NE(uploaded().back()[u"distinct_id"_s].toString(), id);
}

TEST_F(Analytics, keepsAtMostAHundredEventsWhileTheIngestIsDownAndDropsThemOnOptOut)
{
    ingestStatus = 503;
    optIn(analytics);
    // Captures more than the queue holds, and runs pending work after each one so that refused
    // uploads mix with new events.
    for (int index = 0; index < 150; ++index) {
        analytics.capture(u"dictation_failed"_s, {.durationMS = index});
        runPending();
    }
    // Waits for the upload to end as well, so that its refused events are counted in the queue
    // again.
    ASSERT_TRUE(runUntil([&] { return !ingest.requests().isEmpty() && !analytics.uploading(); }));
    EXPECT_EQ(analytics.queued(), ProductAnalytics::queueLimit);
    const qsizetype attempts = ingest.requests().size();
    clock.advance(ProductAnalytics::uploadInterval);
    ASSERT_TRUE(runUntil([&] { return ingest.requests().size() == attempts + 1 && !analytics.uploading(); }))
        << "what could not go out is tried again";
    EXPECT_EQ(analytics.queued(), ProductAnalytics::queueLimit);

    analytics.optOut();
    EXPECT_EQ(analytics.queued(), 0);
    analytics.capture(u"dictation_failed"_s);
    EXPECT_EQ(analytics.queued(), 0);
    analytics.start();
    // Captured straight after start, without waiting for the client to settle, and still queued.
    analytics.capture(u"dictation_failed"_s);
    EXPECT_EQ(analytics.queued(), 1) << "starting again opts back in";
}

} // namespace
} // namespace zindle
