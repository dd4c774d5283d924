/*
 * Checks the arithmetic that turns a word count into typing and dictation times, then the page
 * that shows it for a scope. The page tests put transcripts in the store's library and read the
 * labels, bars and day cells back. Changes to that library must reach a page that already exists.
 * The picked scope travels the other way, from a click through the page into the settings.
 */
#include "ViewFixture.h"

#include "AppStore/NotesLibrary.h"
#include "Kit/Controls.h"
#include "Storage/SettingsFile.h"
#include "Views/InsightsPage.h"
#include "Views/Pages.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace zindle::testing {
namespace {

// Seconds are rounded before the format is chosen: 3599.5 becomes 3600 and reads 1h 0m, while
// 3599.4 stays at 59m 59s. From an hour up the seconds are dropped, so 3659 is 1h 0m too. The
// answer for 1e30 is that of 2^62 seconds, 1281023894007607 hours and 2704 seconds, so huge input
// is capped before it can overflow an integer.
TEST(UsageTimeComparisonText, RoundsHalvesAwayBeforeTheHourAndReadsOddInputAsItsMagnitudeOrZero)
{
    const std::vector<std::pair<double, QString>> cases{{0, QStringLiteral("0m 0s")}, {88.42, QStringLiteral("1m 28s")},
        {3599.4, QStringLiteral("59m 59s")}, {3599.5, QStringLiteral("1h 0m")}, {3659, QStringLiteral("1h 0m")},
        {8820, QStringLiteral("2h 27m")}, {-88.42, QStringLiteral("1m 28s")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("0m 0s")},
        {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("0m 0s")},
        {1e30, QStringLiteral("1281023894007607h 45m")}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(UsageTimeComparison::duration(seconds), text) << seconds;

    // The rates are 50 words a minute typed and 190 spoken: 100 words take 120 s and 31.58 s,
    // shown as 32.
    const UsageTimeComparison hundred(100);
    EXPECT_EQ(UsageTimeComparison::duration(hundred.typingSeconds), QStringLiteral("2m 0s"));
    EXPECT_EQ(UsageTimeComparison::duration(hundred.dictationSeconds), QStringLiteral("0m 32s"));
    // 5000 words take 6000 s typed and 1578.9 s spoken; the unrounded difference is about 4421 s.
    const UsageTimeComparison many(5000);
    EXPECT_EQ(UsageTimeComparison::duration(many.typingSeconds), QStringLiteral("1h 40m"));
    EXPECT_EQ(UsageTimeComparison::duration(many.dictationSeconds), QStringLiteral("26m 19s"));
    EXPECT_EQ(UsageTimeComparison::duration(many.typingSeconds - many.dictationSeconds), QStringLiteral("1h 13m"));
}

TEST(UsageScopeNames, ReadsBackOnlyTheExactStoredNames)
{
    EXPECT_EQ(usageScope(QStringLiteral("Local")), UsageScope::local);
    EXPECT_EQ(usageScope(QStringLiteral("Cloud")), UsageScope::cloud);
    EXPECT_EQ(usageScope(QStringLiteral("local")), UsageScope::all);
    EXPECT_EQ(usageScope(std::nullopt), UsageScope::all);
}

class Insights : public ViewFixture
{
protected:
    Insights()
    {
        // The default locale belongs to the whole process, so the destructor puts the C locale
        // back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        window.settings = settings.get();
    }
    ~Insights() override { QLocale::setDefault(QLocale::c()); }

    static Transcript dictation(const QString& text, ProcessingMode mode, const QString& app, int daysAgo = 0)
    {
        Transcript made = note(text);
        made.mode = mode;
        made.appName = app;
        made.date = QDateTime::currentDateTime().addDays(-daysAgo);
        return made;
    }

    WindowState window;
};

TEST_F(Insights, AnEmptyHistoryShowsZeroesHairlineDaysAndTheEmptyBreakdown)
{
    InsightsPage page(*store, store->library(), store->keys(), window);
    page.show();
    EXPECT_EQ(page.wordsValue()->text(), QStringLiteral("0"));
    EXPECT_EQ(page.savedValue()->text(), QStringLiteral("0m 0s"));
    EXPECT_EQ(page.summary()->text(), QStringLiteral("0 saved dictations · 0 cleaned · 0 day streak"));
    EXPECT_EQ(page.localWords()->text(), QStringLiteral("Local: 0 words"));
    EXPECT_EQ(page.cloudWords()->text(), QStringLiteral("Cloud: 0 words"));
    EXPECT_EQ(page.typingTime()->text(), QStringLiteral("0m 0s"));
    EXPECT_EQ(page.typingBar()->value(), 0);
    EXPECT_TRUE(page.emptyBreakdown()->isVisible());
    EXPECT_TRUE(page.breakdown().empty());
    // Cell 55 stands for today and cell 0 for the day 55 days back.
    EXPECT_TRUE(page.activityCell(55)->accessibleName().endsWith(QStringLiteral(", 0 dictations")));
}

TEST_F(Insights, UntilTheNotesAreOpenTheTotalsSayTheyWaitForThem)
{
    InsightsPage page(*store, store->library(), store->keys(), window);
    page.show();
    ASSERT_TRUE(page.lockedNotice()->isVisible());
    EXPECT_EQ(page.lockedNotice()->text(),
        QStringLiteral("Saved history is loading or locked. Unlock your notes in General to calculate your totals."));
    // The page is already showing, so it has to notice the opening by itself.
    startStore();
    EXPECT_FALSE(page.lockedNotice()->isVisible());
}

TEST_F(Insights, FiguresFollowThePickedScopeWhichSurvivesANewPage)
{
    const QString hundredWords = QStringLiteral("word ").repeated(100);
    Transcript cleaned =
        dictation(QStringLiteral("Tidy <b>text</b> & more"), ProcessingMode::api, QStringLiteral("Firefox <i>"), 1);
    cleaned.raw = QStringLiteral("tidy text and more");
    cleaned.cleaned = true;
    // Words are runs between white space: 100, then 3 despite the double space and line break, 4
    // for the cleaned note and 0 for the blank one, 107 in all. The notes lie 0, 2, 1 and 5 days
    // back, so the streak counts 3 days and stops at the gap.
    store->library().history = {dictation(hundredWords, ProcessingMode::local, QStringLiteral("Mousepad")),
        dictation(QStringLiteral("a  b\nc"), ProcessingMode::local, QStringLiteral("Mousepad"), 2), cleaned,
        dictation(QStringLiteral("   "), ProcessingMode::api, QStringLiteral(""), 5)};
    InsightsPage page(*store, store->library(), store->keys(), window);
    page.show();
    EXPECT_EQ(page.wordsValue()->text(), QStringLiteral("107"));
    EXPECT_EQ(page.summary()->text(), QStringLiteral("4 saved dictations · 1 cleaned · 3 day streak"));
    EXPECT_EQ(page.localWords()->text(), QStringLiteral("Local: 103 words"));
    EXPECT_EQ(page.cloudWords()->text(), QStringLiteral("Cloud: 4 words"));
    EXPECT_EQ(page.typingBar()->value(), page.typingBar()->maximum());
    // Both bars share one scale. Typing fills its bar, and speaking the same words takes 50/190 of
    // that, 263 of 1000.
    EXPECT_EQ(page.speakingBar()->value(), std::lround(1000 * 50.0 / 190));
    // The app with more notes comes first, and a note without an app name keeps a row under an
    // empty name.
    EXPECT_EQ(page.breakdown(),
        (std::vector<std::pair<QString, qsizetype>>{
            {QStringLiteral("Mousepad"), 2}, {QStringLiteral("Firefox <i>"), 1}, {QString(), 1}}));

    // Yesterday's note is a cloud one, so without it today and two days ago no longer join and the
    // streak falls to 1.
    click(page.scopePicker()->segment(1));
    EXPECT_EQ(page.scope(), UsageScope::local);
    EXPECT_EQ(page.wordsValue()->text(), QStringLiteral("103"));
    EXPECT_EQ(page.summary()->text(), QStringLiteral("2 saved dictations · 0 cleaned · 1 day streak"));
    EXPECT_EQ(page.localWords()->text(), QStringLiteral("Local: 103 words"));
    EXPECT_EQ(page.breakdown(), (std::vector<std::pair<QString, qsizetype>>{{QStringLiteral("Mousepad"), 2}}));
    EXPECT_EQ(stored().string(QLatin1StringView("insights.scope")), QStringLiteral("Local"));

    InsightsPage again(*store, store->library(), store->keys(), window);
    EXPECT_EQ(again.scope(), UsageScope::local);
    EXPECT_EQ(again.scopePicker()->currentIndex(), 1);
}

TEST_F(Insights, EachDayOfTheGridCountsItsDictationsAndANewNoteShowsAtOnce)
{
    std::vector<Transcript> notes(7, dictation(QStringLiteral("hello"), ProcessingMode::local, QStringLiteral("A")));
    notes.push_back(dictation(QStringLiteral("older"), ProcessingMode::local, QStringLiteral("A"), 55));
    store->library().history = notes;
    InsightsPage page(*store, store->library(), store->keys(), window);
    EXPECT_TRUE(page.activityCell(55)->toolTip().endsWith(QStringLiteral(": 7 dictations")));
    EXPECT_TRUE(page.activityCell(0)->toolTip().endsWith(QStringLiteral(": 1 dictations")));
    EXPECT_TRUE(page.activityCell(54)->toolTip().endsWith(QStringLiteral(": 0 dictations")));

    // The list is copied, extended and assigned back whole, and the page must follow that
    // assignment although it was never shown. Yesterday now joins today, which makes the streak 2.
    std::vector<Transcript> more = store->library().history;
    more.push_back(dictation(QStringLiteral("yesterday"), ProcessingMode::local, QStringLiteral("B"), 1));
    store->library().history = more;
    EXPECT_TRUE(page.activityCell(54)->toolTip().endsWith(QStringLiteral(": 1 dictations")));
    EXPECT_EQ(page.summary()->text(), QStringLiteral("9 saved dictations · 0 cleaned · 2 day streak"));
}

TEST_F(Insights, IsTheWindowsInsightsPage)
{
    // The factory returns a bare pointer that the caller owns, hence the unique_ptr.
    const PageFactory* factory = pageFactory(QStringLiteral("Insights"));
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<QWidget> page((*factory)(*store, window));
    EXPECT_NE(dynamic_cast<InsightsPage*>(page.get()), nullptr);
}

} // namespace
} // namespace zindle::testing
