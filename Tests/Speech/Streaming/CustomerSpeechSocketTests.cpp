/*
 * Runs CustomerSpeechSocket against a loopback speech server and a double of the backend that
 * hands out tokens. Receives and sends made before the connection exists wait for the token
 * request, then go on over the open socket or share its failure. The delay of the double runs on
 * the test clock, so a test lets pending work run before it advances the clock; otherwise the
 * sleep would not yet have begun.
 */
#include "StreamingFixture.h"

#include "Speech/Streaming/CustomerSpeechSocket.h"

#include "Cleanup/Cloud/CloudBackend.h"
#include "Core/ZindleError.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// A backend that answers the token request with `reply`, after `delay` of the test clock, or refuses it.
class TokenBackend final : public CloudBackend
{
public:
    // Not a coroutine itself: the request is recorded at the call, and the answer runs from copies
    // of the fields, so changing them later does not alter a request already made.
    Task<QByteArray> authorizedPost(QString path, QJsonObject body) override
    {
        requests << path;
        bodies << body;
        return answer(delay, reply, refusal);
    }

    QStringList requests;
    QList<QJsonObject> bodies;
    Clock::Duration delay{0};
    QByteArray reply = R"({"token":"single-use-token","expires_in":15})";
    std::optional<QString> refusal;

private:
    static Task<QByteArray> answer(Clock::Duration delay, QByteArray reply, std::optional<QString> refusal)
    {
        if (refusal)
            throw ZindleError(*refusal);
        // Without a delay the reply comes without a sleep, so such tests need not move the clock.
        if (delay > Clock::Duration::zero())
            co_await sleepFor(delay);
        co_return reply;
    }
};

class CustomerSpeech : public StreamingTest
{
protected:
    // Takes the backend held at this moment; a test that replaces the backend must do so first.
    std::shared_ptr<CustomerSpeechSocket> socket()
    {
        return std::make_shared<CustomerSpeechSocket>(backend, server.url());
    }

    std::shared_ptr<TokenBackend> backend = std::make_shared<TokenBackend>();
    // Accepts the same token that the default reply of TokenBackend carries; the two literals must
    // change together.
    ElevenLabsLoopback service{server, u"single-use-token"_s, ElevenLabsLoopback::Credential::token};
};

TEST_F(CustomerSpeech, fetchesATokenThenStreamsToElevenLabsWithIt)
{
    service.transcripts = {u"Through the backend."_s};
    auto speech = std::make_shared<StreamingSpeech>(socket(), u"elevenlabs"_s, QString(), 10s, onPause);
    EXPECT_EQ(runTask(transcribe(speech, {voiced(3200)})), u"Through the backend."_s);
    EXPECT_EQ(backend->requests, QStringList{u"functions/v1/zindle-api/speech-token"_s});
    EXPECT_EQ(backend->bodies, QList<QJsonObject>{QJsonObject()});
    EXPECT_TRUE(service.violations.isEmpty()) << service.violations.join(u"; "_s).toStdString();
    // The close may reach the server after the transcript has come back, so the loop turns until
    // the code is there to read.
    ASSERT_TRUE(runUntil([&] { return service.clientCloseCode.has_value(); }));
    EXPECT_EQ(*service.clientCloseCode, 1001);
}

TEST_F(CustomerSpeech, everyWaitingCallGetsTheSameFailure)
{
    // The last two replies fail differently, one with a number for the token and one with JSON cut
    // short, yet give the same sentence. Each lambda reaches the backend through the fixture, so
    // it changes the one made just before it runs.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { backend->refusal = u"Sign in to use cloud dictation."_s; }, u"Sign in to use cloud dictation."_s},
        {[&] { backend->refusal = u"Please check your sign-in code, or request a new one."_s; },
            u"Please check your sign-in code, or request a new one."_s},
        // What the parser found is for the log, not for the user.
        {[&] { backend->reply = R"({"token":7})"; }, u"The speech service sent an answer Zindle could not read."_s},
        {[&] { backend->reply = R"({"token":)"; }, u"The speech service sent an answer Zindle could not read."_s},
    };
    for (const auto& [setUp, sentence] : cases) {
        backend = std::make_shared<TokenBackend>();
        setUp();
        auto customer = socket();
        auto first = spawn(customer->receive());
        auto second = spawn(customer->receive());
        EXPECT_EQ(failureOf(customer->send(textMessage("{}"))), sentence);
        ASSERT_TRUE(runUntil([&] { return first.isDone() && second.isDone(); }));
        for (const auto& waiting : {first, second}) {
            try {
                waiting.result();
                ADD_FAILURE() << "the receive should have failed";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.sentence(), sentence);
            }
        }
    }
    // Checked after all the cases: a failed token request leads to no connection.
    EXPECT_EQ(service.connections, 0);
}

TEST_F(CustomerSpeech, closingDuringTheRequestOpensNoConnection)
{
    backend->delay = 1s;
    auto customer = socket();
    auto waiting = spawn(customer->receive());
    // Lets the request reach its sleep, so that the close falls in the middle of it.
    runPending();
    customer->close();
    ASSERT_TRUE(runUntil([&] { return waiting.isDone(); }));
    EXPECT_THROW(waiting.result(), TaskCancelled);
    // The token would now be due; its arrival must not open a connection after the close.
    clock.advance(1s);
    runPending();
    EXPECT_EQ(service.connections, 0);
}

TEST_F(CustomerSpeech, waitingCallsContinueOnceTheSocketIsOpen)
{
    backend->delay = 500ms;
    auto customer = socket();
    auto first = spawn(customer->receive());
    auto second = spawn(customer->receive());
    runPending();
    clock.advance(500ms);
    // The session message can satisfy one receive, which shows that the socket is open before the
    // server says more. The joined results below also require that the first caller gets the first
    // message.
    ASSERT_TRUE(runUntil([&] { return first.isDone() || second.isDone(); }));
    service.say({{u"message_type"_s, u"partial_transcript"_s}, {u"text"_s, u"two"_s}});
    ASSERT_TRUE(runUntil([&] { return first.isDone() && second.isDone(); }));
    EXPECT_EQ(first.result().data + second.result().data,
        QByteArray(R"({"message_type":"session_started","session_id":"loopback"})"
                   R"({"message_type":"partial_transcript","text":"two"})"));
    customer->close();
    ASSERT_TRUE(runUntil([&] { return service.clientCloseCode.has_value(); }));
    EXPECT_EQ(*service.clientCloseCode, 1001);
}

} // namespace
} // namespace zindle::testing
