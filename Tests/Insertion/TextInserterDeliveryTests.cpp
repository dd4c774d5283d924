/*
 * Drives the delivering half of TextInserter: a captured target goes to insert, which edits
 * through accessibility or borrows the clipboard and sends the paste keys. A paste holds a lease
 * on the clipboard that can outlive the insert call, until the paste is confirmed, the checks run
 * out or it is finished early. Tests therefore let clock time pass before they look at the
 * restored clipboard. The last tests cover the two parts underneath, computing the expected value
 * and the repeated acknowledgement checks.
 */
#include "InsertionFixture.h"

#include "Insertion/PasteAcknowledgement.h"
#include "Platform/KeyboardTap.h"

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

// Starts with a known text on the clipboard, so that a test can tell whether it was borrowed,
// given back or left alone.
class TextDelivery : public InsertionFixture
{
protected:
    TextDelivery() { clipboard.copyFromOtherApp(QStringLiteral("the user's clipboard")); }

    InsertionTarget captured()
    {
        // A failed capture is recorded, and the test goes on with an empty target. ASSERT_TRUE
        // cannot be used here because it returns without a value.
        auto target = run(inserter.capture());
        EXPECT_TRUE(target);
        return target.value_or(InsertionTarget{});
    }

    // The field refuses accessibility edits, so that only a paste can deliver; the paste lands as an app's would.
    void onlyPasteWorks()
    {
        field->editable = false;
        // The clipboard is read when the paste arrives, not when this is set up, so the field
        // receives whatever the inserter has put there by then.
        keys.onPaste = [this](const PasteTarget&) {
            field->content = TextInserter::expectedValue(field->content, field->selected, clipboard.text());
        };
    }
};

} // namespace

// The caret stands after "Hello", so the text lands before " world". The edit becomes visible
// after 250 ms and insert reports it at about 280 ms, which shows that success waits for the value
// to read back.
TEST_F(TextDelivery, EditsThroughAccessibilityAndReadsTheValueBack)
{
    field->editShowsAfter = 250ms;
    const auto start = clock.now();
    const auto result = run(inserter.insert(QStringLiteral(", café 😀\nbye"), captured()));
    EXPECT_TRUE(result.delivered);
    EXPECT_EQ(result.message, QStringLiteral("Inserted into Mousepad through Accessibility."));
    EXPECT_FALSE(result.pasteSentAt);
    EXPECT_EQ(field->content, QStringLiteral("Hello, café 😀\nbye world"));
    EXPECT_NEAR(elapsedMilliseconds(start), 280, 5);
    EXPECT_TRUE(keys.pastes.empty());
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
}

// Once an edit may have gone through, a paste on top could insert the text twice. Neither an edit
// that doesn't show nor one reported as failed falls back to the keys.
TEST_F(TextDelivery, AnEditorThatNeverConfirmsFailsWithoutAPaste)
{
    field->editChangesText = false;
    const auto start = clock.now();
    const auto result = run(inserter.insert(QStringLiteral("text"), captured()));
    EXPECT_FALSE(result.delivered);
    EXPECT_EQ(result.message,
        QStringLiteral("The editor didn't confirm Accessibility insertion. Your text is in "
                       "Zindle; check the field before retrying."));
    EXPECT_NEAR(elapsedMilliseconds(start), 320, 5);
    EXPECT_TRUE(keys.pastes.empty());

    field->editOutcome = EditOutcome::failed;
    EXPECT_EQ(run(inserter.insert(QStringLiteral("text"), captured())).message,
        QStringLiteral("Accessibility couldn't confirm the edit. Your text is ready in Zindle."));
    EXPECT_TRUE(keys.pastes.empty());
}

TEST_F(TextDelivery, PastesWhereAccessibilityCannotEditAndGivesTheClipboardBack)
{
    onlyPasteWorks();
    // The field now claims to be editable, but the edit itself answers unsupported. Unlike a
    // failed edit, that leaves the way open for a paste.
    field->editable = true;
    field->editOutcome = EditOutcome::unsupported;
    const auto result = run(inserter.insert(QStringLiteral("pasted"), captured()));
    EXPECT_EQ(keys.pastes.size(), 1u);
    EXPECT_FALSE(keys.pastes[0].terminal);
    EXPECT_EQ(field->content, QStringLiteral("Hellopasted world"));
    EXPECT_TRUE(result.delivered);
    EXPECT_EQ(result.message, QStringLiteral("Inserted into Mousepad."));
    EXPECT_TRUE(result.pasteSentAt);
    runPending();
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
    // The recorded count is that of the restored clipboard, so giving it back is counted as the
    // inserter's own change too.
    EXPECT_EQ(inserter.automaticPasteChangeCount(), qint64(clipboard.changeCount()));
    EXPECT_FALSE(inserter.clipboardLeased());
}

TEST_F(TextDelivery, AnUnconfirmedPasteKeepsTheLeaseUntilTheLastCheck)
{
    field->editable = false;
    auto target = captured();
    // Without the original value no expected value can be computed, and nothing here fetches the
    // clipboard, so the paste has no sign of success.
    target.originalValue.reset();
    const auto result = run(inserter.insert(QStringLiteral("pasted"), target));
    EXPECT_FALSE(result.delivered);
    EXPECT_TRUE(result.pasteUnconfirmed);
    EXPECT_EQ(result.message, QStringLiteral("Paste sent to Mousepad. Text is also available in history."));
    EXPECT_EQ(clipboard.text(), QStringLiteral("pasted"));
    letTimePass(1300ms);
    // The lease goes on after insert has returned: it is still held 1300 ms later and gone after
    // another 100 ms.
    EXPECT_TRUE(inserter.clipboardLeased());
    letTimePass(100ms);
    EXPECT_FALSE(inserter.clipboardLeased());
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_F(TextDelivery, AFetchOfThePasteCountsOnceTheAppStoppedFetching)
{
    field->editable = false;
    auto target = captured();
    // With no value to compare, the fetches made during the paste are the only evidence of
    // delivery.
    target.originalValue.reset();
    keys.onPaste = [this](const PasteTarget&) {
        clipboard.fetchFromOtherApp();
        clipboard.fetchFromOtherApp();
    };
    EXPECT_TRUE(run(inserter.insert(QStringLiteral("pasted"), target)).delivered);
}

// Chromium fetches once for the page's paste event and again, later on a busy desktop, for the text.
TEST_F(TextDelivery, AFieldThatReadsBackKeepsTheClipboardUntilItShowsThePaste)
{
    // The value does read here, so the fetch alone is not accepted. insert returns unconfirmed
    // while its checks go on in the background.
    field->editable = false;
    keys.onPaste = [this](const PasteTarget&) { clipboard.fetchFromOtherApp(); };
    const auto result = run(inserter.insert(QStringLiteral("pasted"), captured()));
    EXPECT_FALSE(result.delivered);
    EXPECT_TRUE(result.pasteUnconfirmed);
    letTimePass(400ms);
    EXPECT_TRUE(inserter.clipboardLeased());
    EXPECT_EQ(clipboard.text(), QStringLiteral("pasted"));
    // This is the value expected for a caret at 5. The next check sees it and ends the lease well
    // before the checks would run out.
    field->content = QStringLiteral("Hellopasted world");
    letTimePass(100ms);
    EXPECT_FALSE(inserter.clipboardLeased());
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_F(TextDelivery, WebFieldsAreAlwaysPastedInto)
{
    onlyPasteWorks();
    // An accessibility edit would succeed now, so the empty list of edits shows that prefersPaste
    // alone rules it out.
    field->editable = true;
    auto target = captured();
    target.prefersPaste = true;
    run(inserter.insert(QStringLiteral("x"), target));
    EXPECT_TRUE(field->edits.empty());
    EXPECT_EQ(keys.pastes.size(), 1u);
}

TEST_F(TextDelivery, WaitsAboutASecondForTheModifiersToBeReleased)
{
    const auto target = captured();
    keys.flags = ModifierFlags::command | 0x10000; // Caps Lock does not count
    auto pending = spawn(inserter.insert(QStringLiteral("later"), target));
    letTimePass(500ms);
    EXPECT_FALSE(pending.isDone());
    // The Caps Lock bit stays set; releasing Command is enough to let the insertion go on.
    keys.flags = 0x10000;
    letTimePass(100ms);
    ASSERT_TRUE(pending.isDone());
    EXPECT_TRUE(pending.result().delivered);

    // Option is not released, so the wait gives up after about 1000 ms.
    keys.flags = ModifierFlags::option;
    const auto start = clock.now();
    const auto result = run(inserter.insert(QStringLiteral("never"), captured()));
    EXPECT_EQ(result.message, QStringLiteral("Release the modifier keys, then copy your dictation from Zindle."));
    EXPECT_NEAR(elapsedMilliseconds(start), 1000, 10);
}

TEST_F(TextDelivery, TerminalsGetOneLineWithoutControlCharactersAndAShiftedPaste)
{
    onlyPasteWorks();
    field->kind = AccessibleRole::terminal;
    // A line break is refused in each form: at the very end, as a pair inside the text, and as a
    // lone carriage return.
    const char* multiLine[] = {"ls\n", "ls\r\nrm", "rm -rf x\r"};
    for (const char* text : multiLine) {
        EXPECT_EQ(run(inserter.insert(QString::fromUtf8(text), captured())).message,
            QStringLiteral("Multiline text is ready to copy. Review it before pasting into a terminal."));
    }
    // Every other C0 or C1 control character but a tab: escape (the end of a bracketed paste among them),
    // backspace, delete, interrupt, end of input, vertical tab, form feed, next line, the one-unit escape.
    const char16_t controls[] = {0x1b, 0x08, 0x7f, 0x03, 0x04, 0x0b, 0x0c, 0x00, 0x85, 0x9b};
    // The loop runs over the array's own length, so the zero in it is tested like the others and
    // does not end the list.
    for (const char16_t control : controls) {
        SCOPED_TRACE(int(control));
        EXPECT_EQ(
            run(inserter.insert(QStringLiteral("ls ") + QChar(control) + QStringLiteral("[201~x"), captured())).message,
            QStringLiteral("Text with control characters is ready to copy. Review it before pasting into a terminal."));
    }
    // Checked before the tab case, so that the single paste counted below can come only from it.
    EXPECT_TRUE(keys.pastes.empty());

    run(inserter.insert(QStringLiteral("ls\t-l"), captured()));
    ASSERT_EQ(keys.pastes.size(), 1u);
    EXPECT_TRUE(keys.pastes[0].terminal);

    // A listed terminal is guarded even when its screen does not say it is one.
    field->kind = AccessibleRole::textArea;
    auto target = captured();
    // Captured as a plain text area, the target is recognised as a terminal by its bundle ID
    // alone.
    target.bundleID = QStringLiteral("org.gnome.Terminal.desktop");
    EXPECT_EQ(run(inserter.insert(QStringLiteral("a\nb"), target)).message,
        QStringLiteral("Multiline text is ready to copy. Review it before pasting into a terminal."));
}

TEST_F(TextDelivery, NothingIsTypedWhenTheFocusOrCaretMoved)
{
    onlyPasteWorks();
    auto target = captured();
    field->selected = TextRange{0, 0};
    EXPECT_EQ(run(inserter.insert(QStringLiteral("x"), target)).message,
        QStringLiteral("The active field or cursor changed. Your dictation is ready to copy."));
    // The caret goes back and the target is captured anew, so that only the foreground app differs
    // in the next attempt.
    field->selected = TextRange{5, 0};
    target = captured();
    apps.front = browserApp;
    EXPECT_EQ(run(inserter.insert(QStringLiteral("x"), target)).message,
        QStringLiteral("The active field or cursor changed. Your dictation is ready to copy."));
    EXPECT_EQ(run(inserter.insert(QStringLiteral("x"), std::nullopt)).message,
        QStringLiteral("Zindle couldn't identify the focused text field. Your text is ready to copy."));
    EXPECT_TRUE(keys.pastes.empty());
    EXPECT_TRUE(field->edits.empty());
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_F(TextDelivery, ACopyByTheUserDuringTheLeaseStays)
{
    field->editable = false;
    auto target = captured();
    target.originalValue.reset();
    run(inserter.insert(QStringLiteral("pasted"), target));
    // The clipboard no longer holds what the inserter put there. Restoring the older text when the
    // lease ends would destroy the user's new copy.
    clipboard.copyFromOtherApp(QStringLiteral("copied meanwhile"));
    letTimePass(1500ms);
    EXPECT_FALSE(inserter.clipboardLeased());
    EXPECT_EQ(clipboard.text(), QStringLiteral("copied meanwhile"));
}

// If the second paste borrowed the clipboard during the first lease, it would save "first" as the
// user's text and give that back at the end. The pastes therefore run one after another, each with
// its own restore.
TEST_F(TextDelivery, ASecondPasteWaitsForTheFirstToGiveTheClipboardBack)
{
    field->editable = false;
    auto target = captured();
    target.originalValue.reset();
    std::vector<QString> clipboardAtEachPaste;
    keys.onPaste = [&](const PasteTarget&) { clipboardAtEachPaste.push_back(clipboard.text()); };
    run(inserter.insert(QStringLiteral("first"), target));
    auto second = spawn(inserter.insert(QStringLiteral("second"), target));
    auto third = spawn(inserter.insert(QStringLiteral("third"), target));
    // Each of these pastes stays unconfirmed and holds its lease to the last check, so the time
    // has to cover several leases in a row.
    letTimePass(5000ms);
    ASSERT_TRUE(second.isDone() && third.isDone());
    EXPECT_EQ(clipboardAtEachPaste,
        (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_EQ(clipboard.restores, 3);
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_F(TextDelivery, ReportsAClipboardOrKeysThatCannotBeUsed)
{
    field->editable = false;
    clipboard.refusesWrites = true;
    EXPECT_EQ(run(inserter.insert(QStringLiteral("x"), captured())).message,
        QStringLiteral("Couldn't prepare the clipboard. Try Copy."));
    // The count is brought up to date even though the write failed.
    EXPECT_EQ(inserter.automaticPasteChangeCount(), qint64(clipboard.changeCount()));

    clipboard.refusesWrites = false;
    keys.accepts = false;
    EXPECT_EQ(run(inserter.insert(QStringLiteral("x"), captured())).message,
        QStringLiteral("Couldn't send Paste. Your dictation is ready to copy."));
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
    EXPECT_FALSE(inserter.clipboardLeased());
    // Where the desktop refused to take keys, the sentence says so, and the clipboard is not borrowed.
    keys.refusalSentence = QStringLiteral("The desktop didn't allow Zindle to type the paste keys.");
    // An unchanged count proves that the clipboard was not touched, which its text alone could
    // not: borrowing and giving it back would leave the same text.
    const quint64 changes = clipboard.changeCount();
    EXPECT_EQ(run(inserter.insert(QStringLiteral("x"), captured())).message,
        QStringLiteral("The desktop didn't allow Zindle to type the paste keys. Your dictation is ready to copy."));
    EXPECT_EQ(clipboard.changeCount(), changes);

    // An empty target is passed because capturing fails without the service. The message shows
    // that the service is checked before the target.
    accessibility.available = false;
    EXPECT_EQ(run(inserter.insert(QStringLiteral("x"), InsertionTarget{})).message,
        QStringLiteral("Enable Accessibility to insert text into other apps."));
}

TEST_F(TextDelivery, ACancelledInsertionTypesNothing)
{
    // Holding Shift keeps the insertion in its wait for the modifiers, so that the cancellation
    // reaches it before anything is typed.
    keys.flags = ModifierFlags::shift;
    auto pending = spawn(inserter.insert(QStringLiteral("x"), captured()));
    letTimePass(100ms);
    pending.cancel();
    letTimePass(10ms);
    ASSERT_TRUE(pending.isDone());
    EXPECT_EQ(pending.result().message, QStringLiteral("Insertion cancelled. Your text is saved in history."));
    EXPECT_TRUE(field->edits.empty());
}

TEST_F(TextDelivery, FinishingThePendingPasteGivesTheClipboardBackAtOnce)
{
    field->editable = false;
    auto target = captured();
    target.originalValue.reset();
    run(inserter.insert(QStringLiteral("pasted"), target));
    // No clock time passes between this call and the checks below, so the restore has to happen
    // within the call. The single restore counted at the end shows that the background work
    // doesn't repeat it.
    inserter.finishPendingPaste();
    EXPECT_FALSE(inserter.clipboardLeased());
    EXPECT_FALSE(inserter.pastePending());
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's clipboard"));
    letTimePass(100ms);
    EXPECT_EQ(clipboard.restores, 1);
}

TEST(ExpectedValue, ReplacesTheSelectionInUtf16Units)
{
    // The emoji takes two units, so the value has 4: "a" at 0, the emoji at 1 and 2, "b" at 3. A
    // range {4, 1} would end at 5, past the end, and gives no value.
    const QString value = QStringLiteral("a😀b");
    EXPECT_EQ(TextInserter::expectedValue(value, TextRange{3, 0}, QStringLiteral("x")), QStringLiteral("a😀xb"));
    EXPECT_EQ(TextInserter::expectedValue(value, TextRange{1, 2}, QStringLiteral("")), QStringLiteral("ab"));
    EXPECT_EQ(TextInserter::expectedValue(value, TextRange{4, 1}, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(TextInserter::expectedValue(value, TextRange{-1, 0}, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(TextInserter::expectedValue(std::nullopt, TextRange{0, 0}, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(TextInserter::expectedValue(value, std::nullopt, QStringLiteral("x")), std::nullopt);
}

TEST_F(TextDelivery, AcknowledgementDecidesOnceAndFinishesOnce)
{
    int checks = 0;
    int finishes = 0;
    // The first check comes after one interval, not at once: at 150 ms one check has run and
    // nothing is decided, and the second, at 200 ms, confirms.
    auto holdsAtSecond =
        PasteAcknowledgement::start(15, 100ms, [&]() -> Task<bool> { co_return ++checks == 2; }, [&] { ++finishes; });
    letTimePass(150ms);
    EXPECT_EQ(holdsAtSecond->confirmed(), std::nullopt);
    letTimePass(60ms);
    EXPECT_EQ(holdsAtSecond->confirmed(), true);
    EXPECT_EQ(finishes, 1);

    auto never = PasteAcknowledgement::start(15, 100ms, []() -> Task<bool> { co_return false; }, [&] { ++finishes; });
    // 14 of the 15 checks have run by 1450 ms; the last, at 1500 ms, turns the open answer into
    // false.
    letTimePass(1450ms);
    EXPECT_EQ(never->confirmed(), std::nullopt);
    letTimePass(60ms);
    EXPECT_EQ(never->confirmed(), false);

    auto stopped = PasteAcknowledgement::start(15, 100ms, []() -> Task<bool> { co_return true; }, [&] { ++finishes; });
    auto none = PasteAcknowledgement::start(0, 100ms, []() -> Task<bool> { co_return true; }, [&] { ++finishes; });
    letTimePass(10ms);
    // Cancelled at about 10 ms, before its first check at 100 ms, so a check that would have
    // succeeded no longer counts.
    stopped->cancel();
    letTimePass(500ms);
    EXPECT_EQ(stopped->confirmed(), false);
    EXPECT_EQ(none->confirmed(), false);
    // One finish for each of the four: confirmed, run out, cancelled, and started with no checks
    // at all.
    EXPECT_EQ(finishes, 4);
}
