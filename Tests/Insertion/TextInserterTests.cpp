/*
 * Tests that destroying a TextInserter ends the tasks it handed out. Each test spawns work on an
 * inserter of its own, checks that the work is still pending, destroys the inserter and lets
 * pending events run, after which the task must be done.
 */
#include "InsertionFixture.h"

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

// An inserter that goes away while work it started or handed out is still waiting for a busy app.
class InserterLifetime : public InsertionFixture
{
protected:
    InserterLifetime() { clipboard.copyFromOtherApp(QStringLiteral("the user's clipboard")); }

    // Shares the fixture's fakes, so the clipboard and the sent pastes can still be inspected once
    // this inserter is gone.
    std::unique_ptr<TextInserter> leaving =
        std::make_unique<TextInserter>(TextInserter::Services{accessibility, apps, clipboard, keys});
};

} // namespace

TEST_F(InserterLifetime, ACaptureWaitingForTheAppEndsWithTheInserter)
{
    // Far longer than the 20 ms that pass below, so the capture cannot end by getting its answer.
    field->answerDelay = 10s;
    Spawned<std::optional<InsertionTarget>> capture = spawn(leaving->capture());
    letTimePass(20ms);
    ASSERT_FALSE(capture.isDone()) << "the capture should still wait for the field";

    leaving.reset();
    runPending();
    EXPECT_TRUE(capture.isDone()) << "the capture outlived its inserter";
}

TEST_F(InserterLifetime, APasteWaitingForTheLastAcknowledgementEndsWithTheInserter)
{
    field->editable = false;
    auto target = run(leaving->capture());
    ASSERT_TRUE(target);
    target->originalValue.reset(); // nothing reads back, so the acknowledgement watches to its last check
    const auto first = run(leaving->insert(QStringLiteral("first"), target));
    ASSERT_TRUE(first.pasteUnconfirmed);
    Spawned<InsertionResult> second = spawn(leaving->insert(QStringLiteral("second"), target));
    letTimePass(100ms);
    ASSERT_FALSE(second.isDone()) << "the second paste should wait for the first one's acknowledgement";

    leaving.reset();
    runPending();
    ASSERT_TRUE(second.isDone()) << "the paste outlived its inserter";
    EXPECT_FALSE(second.result().delivered);
    // Only the first paste reached the keys; the second ended while still queued behind it.
    EXPECT_EQ(keys.pastes.size(), 1u);
    // The user's text is back although the first acknowledgement was cut short.
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
}
