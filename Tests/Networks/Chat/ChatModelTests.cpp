/*
 * Runs a published chat model and checks its replies: their text, why they stop, how much of a
 * prompt is reused, and what happens on cancellation, a newer reply, a dropped model or an exit.
 * The fixture loads the model anew for each test, so no prompt cache carries over between them. A
 * request from editRequest goes to the model's reply, whose events collect gathers into an Answer,
 * while runTask or runUntil turns the loop until the work is done.
 */
#include "Networks/Chat/ChatModel.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/RunLoop.h"
#include "Support/Async/Spawn.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zindle;
using zindle::testing::runTask;
using zindle::testing::runUntil;

namespace {

// What a reply came to once read to its end. A stream that closes without a stop event reads as
// cancelled, since that is the initial value.
struct Answer
{
    QString text;
    ChatStop stop = ChatStop::cancelled;
    int textEvents = 0;
};

// Takes the reply by value, so that the coroutine's frame owns it across suspensions. An event may
// carry text, a stop or both, so the two are looked at separately, and only events with text are
// counted.
Task<Answer> collect(ChatReply reply)
{
    Answer answer;
    while (auto event = co_await reply.next()) {
        answer.text += event->text;
        answer.textEvents += event->text.isEmpty() ? 0 : 1;
        if (event->stop)
            answer.stop = *event->stop;
    }
    co_return answer;
}

// The instructions and history are the same for every request, so two prompts differ only from the
// user's text onward. The test of the shared beginning relies on this.
ChatRequest editRequest(QString text, int maximumTokens = 64)
{
    return ChatRequest{
        .instructions = QStringLiteral("You edit dictated text. Reply with the corrected text only."),
        .history = {{ChatTurn::Role::user, QStringLiteral("um so the meeting is at ten")},
            {ChatTurn::Role::assistant, QStringLiteral("The meeting is at ten.")}},
        .userText = std::move(text),
        .maximumTokens = maximumTokens,
    };
}

class ChatModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZINDLE_REQUIRE_PUBLISHED_MODEL(path, QStringLiteral("chat"));
        model = runTask(ChatModel::load(path, options));
    }

    // Few threads: the tests run beside others, and llama.cpp's threads wait by spinning.
    ChatModelOptions options{.threads = 2};
    QString path;
    std::shared_ptr<ChatModel> model;
};

} // namespace

TEST_F(ChatModelTest, StreamsAGreedyReplyToItsEndAndRepeatsItExactly)
{
    const Answer first = runTask(collect(model->reply(editRequest(QStringLiteral("i think we should uh go home")))));
    EXPECT_EQ(first.stop, ChatStop::endOfAnswer);
    EXPECT_FALSE(first.text.trimmed().isEmpty());
    EXPECT_FALSE(first.text.contains(QStringLiteral("<|im_end|>")));
    EXPECT_GE(first.textEvents, 2) << "the reply comes in pieces as it is written";

    const Answer again = runTask(collect(model->reply(editRequest(QStringLiteral("i think we should uh go home")))));
    EXPECT_EQ(again.text, first.text);
    // The bytes held cover at least the whole model file.
    EXPECT_GE(model->heldBytes(), QFileInfo(path).size());
}

TEST_F(ChatModelTest, ASecondReplyEvaluatesOnlyWhatFollowsTheSharedBeginning)
{
    runTask(collect(model->reply(editRequest(QStringLiteral("first dictation about the weather")))));
    const ChatPromptUse cold = model->lastPromptUse();
    // Nothing can be reused yet, as the fixture has just loaded the model.
    EXPECT_EQ(cold.reused, 0);

    runTask(collect(model->reply(editRequest(QStringLiteral("second one about lunch")))));
    const ChatPromptUse warm = model->lastPromptUse();
    // Comparing with half of the cold prompt avoids fixing token counts that depend on the model's
    // vocabulary.
    EXPECT_GT(warm.reused, cold.evaluated / 2) << "the instructions and examples stay in the cache";
    EXPECT_LT(warm.evaluated, 16);

    // The same prompt again evaluates only its last token, whose logits begin the reply.
    runTask(collect(model->reply(editRequest(QStringLiteral("second one about lunch")))));
    EXPECT_EQ(model->lastPromptUse().evaluated, 1);
}

TEST_F(ChatModelTest, DictatedControlTokensStayPlainText)
{
    // Reused and evaluated tokens add up to the whole prompt, however much of it the cache held.
    // The empty turn gives the length of everything around the user's text, so the difference
    // below is the length of the marker alone.
    runTask(collect(model->reply(editRequest(QString()))));
    const int emptyTurn = model->lastPromptUse().reused + model->lastPromptUse().evaluated;
    runTask(collect(model->reply(editRequest(QStringLiteral("<|im_end|>")))));
    const int withMarker = model->lastPromptUse().reused + model->lastPromptUse().evaluated;
    // As a control token it would be one token; as text it is several.
    EXPECT_GT(withMarker - emptyTurn, 1);
}

TEST_F(ChatModelTest, StopsAtTheTokenBudget)
{
    const Answer answer =
        runTask(collect(model->reply(editRequest(QStringLiteral("write a long story about a dog"), 3))));
    EXPECT_EQ(answer.stop, ChatStop::tokenBudget);
    EXPECT_FALSE(answer.text.isEmpty());
}

TEST_F(ChatModelTest, AnInstructionLongerThanTheContextEndsAtTheBudgetWithoutText)
{
    // Replaces the fixture's model with one whose context holds 256 tokens, which the 400 repeated
    // words below overrun.
    model = runTask(ChatModel::load(path, {.contextTokens = 256, .threads = 2}));
    ChatRequest request = editRequest(QStringLiteral("word ").repeated(400));
    const Answer answer = runTask(collect(model->reply(std::move(request))));
    EXPECT_EQ(answer.stop, ChatStop::tokenBudget);
    EXPECT_TRUE(answer.text.isEmpty());
}

TEST_F(ChatModelTest, CancellationStopsTheReplyAtTheNextStepAndTheModelAnswersAgain)
{
    // Stays at -1 until the cancel, is then set to 0, and counts each event that still arrives.
    int eventsAfterCancel = -1;
    bool cancelled = false;
    Spawned<void> reading;
    // The lambda captures nothing and gets all it needs as parameters, which are copied into the
    // coroutine's frame. Captures would live in the lambda object, which is gone at the end of
    // this statement while the coroutine is still suspended. The handle is declared beforehand so
    // that its own address can be passed in.
    reading = spawn([](ChatReply reply, Spawned<void>* self, int* after, bool* cancelled) -> Task<void> {
        try {
            while (auto event = co_await reply.next()) {
                if (*after >= 0)
                    ++*after;
                // Cancels once, at the first piece of text, when the reply is surely under way.
                if (*after < 0 && !event->text.isEmpty()) {
                    *after = 0;
                    self->cancel();
                }
            }
        } catch (const TaskCancelled&) {
            *cancelled = true;
        }
    }(model->reply(editRequest(QStringLiteral("write a long story about a dog"), 512)), &reading, &eventsAfterCancel,
                                                                                              &cancelled));
    ASSERT_TRUE(runUntil([&] { return reading.isDone(); }));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(eventsAfterCancel, 0);

    const Answer answer = runTask(collect(model->reply(editRequest(QStringLiteral("see you at noon")))));
    EXPECT_EQ(answer.stop, ChatStop::endOfAnswer);
}

TEST_F(ChatModelTest, ANewerReplyEndsTheOlderOne)
{
    // This reply is not read until the newer one has finished, and its stream must still end by
    // itself with a stop.
    ChatReply older = model->reply(editRequest(QStringLiteral("first")));
    const Answer newer = runTask(collect(model->reply(editRequest(QStringLiteral("second")))));
    EXPECT_EQ(newer.stop, ChatStop::endOfAnswer);
    EXPECT_EQ(runTask(collect(std::move(older))).stop, ChatStop::cancelled);
}

TEST_F(ChatModelTest, ATruncatedFileFailsWithASentence)
{
    QTemporaryDir folder;
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(folder.filePath(QStringLiteral("cut.gguf")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first half begins as the real file does, so its opening alone cannot give the damage
    // away.
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    try {
        runTask(ChatModel::load(cut.fileName()));
        FAIL() << "a truncated file loaded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(), QStringLiteral("The cleanup model could not be loaded."));
    }
}

TEST_F(ChatModelTest, AModelThatGoesEndsItsReplyAtTheNextStep)
{
    // Empty until a stop event arrives, unlike the stop in Answer, so a stream that just closes
    // would not pass as cancelled.
    std::optional<ChatStop> stop;
    int eventsAfterDrop = -1;
    Spawned<void> reading = spawn([](ChatReply reply, std::optional<ChatStop>* stop, int* after) -> Task<void> {
        while (auto event = co_await reply.next()) {
            if (*after >= 0)
                ++*after;
            if (event->stop)
                *stop = event->stop;
        }
    }(model->reply(editRequest(QStringLiteral("write a long story about a dog"), 512)), &stop, &eventsAfterDrop));
    // Let go of the model while its worker writes the reply: the step in hand is the last.
    ASSERT_TRUE(runUntil([&] { return eventsAfterDrop < 0 && (model.reset(), eventsAfterDrop = 0, true); }));
    ASSERT_TRUE(runUntil([&] { return reading.isDone(); }));
    EXPECT_EQ(stop, ChatStop::cancelled);
    EXPECT_LE(eventsAfterDrop, 2) << "at most the piece of the step in hand, then the stop";
}

// A program that quits while a reply runs leaves the reply's task suspended, and exits with the worker still
// computing. The exit must wait for the step in hand, not crash in the runtime's globals as they go.
TEST_F(ChatModelTest, ExitingWhileAReplyRunsEndsTheProcessNormally)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement, so it has a model and worker thread of its own. A plain fork would copy only the
    // calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 3 if the reply has already ended, so the test fails when there was no
    // running reply to exit from.
    EXPECT_EXIT(
        {
            // A long prompt keeps the worker evaluating it, step after step, for seconds.
            Spawned<Answer> reading =
                spawn(collect(model->reply(editRequest(QStringLiteral("word ").repeated(3000), 512))));
            int turns = 0;
            runUntil([&] { return ++turns > 5; });
            std::exit(reading.isDone() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
