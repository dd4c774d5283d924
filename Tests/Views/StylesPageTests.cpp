/*
 * Checks that the Styles page and the store's preferences stay in step in both directions. Clicks
 * on cards, segments and switches must show up in the store, and values assigned to the store must
 * show up in the open page. The category picker is shared state within the page: it decides which
 * category a style card writes and which category an app is assigned to, so the tests set it
 * before either action.
 */
#include "ViewFixture.h"

#include "Core/RawValue.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/ControlRows.h"
#include "Views/Pages.h"
#include "Views/StylesPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zindle::testing {
namespace {

using Styles = ViewFixture;

TEST_F(Styles, ACardWritesTheStyleOfTheCategoryBeingEditedOnly)
{
    StylesPage page(*store);
    page.show();
    EXPECT_TRUE(page.styleCard(WritingStyle::formal)->selected());
    EXPECT_EQ(page.styleCard(WritingStyle::formal)->sample(),
        QStringLiteral("Hey, are you free for lunch tomorrow? Let's meet at 12."));
    // Casual drops the closing period and keeps the capitals; very casual lowers the capitals too.
    // The question mark stays in both.
    EXPECT_EQ(page.styleCard(WritingStyle::casual)->sample(),
        QStringLiteral("Hey, are you free for lunch tomorrow? Let's meet at 12"));
    EXPECT_EQ(page.styleCard(WritingStyle::veryCasual)->sample(),
        QStringLiteral("hey, are you free for lunch tomorrow? let's meet at 12"));

    click(page.categoryPicker()->segment(1));
    EXPECT_EQ(page.overrideHeading()->text(), QStringLiteral("Assign an app to work messages"));
    // Choosing a category is not an edit. With no entry stored, a category shows formal.
    EXPECT_TRUE(store->preferences->styles.isEmpty());
    click(page.styleCard(WritingStyle::casual));
    EXPECT_EQ(
        store->preferences->styles, (QMap<QString, WritingStyle>{{QStringLiteral("work"), WritingStyle::casual}}));
    EXPECT_TRUE(page.styleCard(WritingStyle::casual)->selected());
    EXPECT_FALSE(page.styleCard(WritingStyle::formal)->selected());

    // The first category still has no entry of its own, so it returns to formal although work is
    // now casual.
    click(page.categoryPicker()->segment(0));
    EXPECT_TRUE(page.styleCard(WritingStyle::formal)->selected());
    EXPECT_FALSE(page.styleCard(WritingStyle::casual)->selected());
    // The change has reached the stored settings and not just the preferences in memory.
    EXPECT_TRUE(stored().contains(QLatin1StringView("personalization.v1")));
}

TEST_F(Styles, TheToneFollowsTheStoreAndLocksDuringASession)
{
    StylesPage page(*store);
    page.show();
    EXPECT_EQ(page.tonePicker()->currentIndex(), 1);
    EXPECT_TRUE(page.toneExplanation()->text().startsWith(QStringLiteral("Double-tap Alt to cycle")));
    click(page.tonePicker()->segment(2));
    EXPECT_EQ(store->sessionState().dictationTone.get(), DictationTone::formal);
    // Segment 2 wrote formal above; now the store is written and the picker has to move, to
    // segment 0 for casual.
    store->sessionState().dictationTone = DictationTone::casual;
    EXPECT_EQ(page.tonePicker()->currentIndex(), 0);
    store->shortcut = DictationShortcut::fn;
    EXPECT_TRUE(page.toneExplanation()->text().startsWith(QStringLiteral("Double-tap Right Ctrl to cycle")));
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_FALSE(page.tonePicker()->isEnabled());
    store->sessionState().phase = SessionPhase::failed;
    EXPECT_TRUE(page.tonePicker()->isEnabled());
}

TEST_F(Styles, CleanupOffDisablesTheTwoSwitchesButKeepsTheirValues)
{
    // Lists are switched off through the store and backtrack through the page, so both ways of
    // setting a value are tested against the cleanup switch.
    Personalization preferences = store->preferences;
    preferences.listsEnabled = false;
    store->preferences = preferences;
    StylesPage page(*store);
    page.show();
    click(page.backtrackSwitch()->toggle());
    EXPECT_FALSE(store->preferences->backtrackEnabled);
    click(page.cleanupSwitch()->toggle());
    EXPECT_FALSE(store->cleanupEnabled.get());
    EXPECT_FALSE(page.backtrackSwitch()->isEnabled());
    EXPECT_FALSE(page.listsSwitch()->toggle()->isChecked());
    // Turning cleanup back on enables the switches again with the values they had, both still off.
    click(page.cleanupSwitch()->toggle());
    EXPECT_TRUE(page.listsSwitch()->isEnabled());
    EXPECT_FALSE(page.backtrackSwitch()->toggle()->isChecked());
}

TEST_F(Styles, AssignAcceptsOnlyADottedIdWithoutSpacesAndListsOverridesInCodePointOrder)
{
    StylesPage page(*store);
    page.show();
    // The trailing space and the tab differ: the space becomes part of the text and spoils the id,
    // while a typed tab is not inserted into a line edit and leaves it valid.
    const std::vector<std::pair<QString, bool>> typed{{QString(), false}, {QStringLiteral("mail"), false},
        {QStringLiteral("thunderbird.desktop "), false}, {QStringLiteral("my mail.desktop"), false},
        {QStringLiteral("thunderbird.desktop"), true}, {QStringLiteral("thunderbird.desktop\t"), true}};
    for (const auto& [text, enabled] : typed) {
        page.appField()->clear();
        QTest::keyClicks(page.appField(), text);
        EXPECT_EQ(page.assignButton()->isEnabled(), enabled) << text.toStdString();
    }
    // The field still holds the id from the last row. The lookup below uses the exact key, so it
    // also shows that the tab added nothing.
    click(page.categoryPicker()->segment(2));
    click(page.assignButton());
    EXPECT_TRUE(page.appField()->text().isEmpty());
    EXPECT_EQ(store->preferences->appCategories.value(QStringLiteral("thunderbird.desktop")), WritingCategory::email);

    for (const QString& id : {QStringLiteral("a.b <b>&amp;</b>"), QStringLiteral("Thunderbird.desktop")}) {
        page.appField()->clear();
        QTest::keyClicks(page.appField(), id);
        click(page.categoryPicker()->segment(3));
        // Return follows the same rule as the button: the first id contains spaces and is refused,
        // the second is stored.
        QTest::keyClick(page.appField(), Qt::Key_Return);
    }
    EXPECT_EQ(page.overrides().size(), 2u); // the id with spaces was refused
    click(page.categoryPicker()->segment(0));
    // Assigning the same id again replaces its category, email becoming personal messages, and
    // adds no second row.
    QTest::keyClicks(page.appField(), QStringLiteral("thunderbird.desktop"));
    click(page.assignButton());
    // Ids are compared with their case, so these are two entries, and capital T (U+0054) sorts
    // before small t (U+0074).
    EXPECT_EQ(page.overrides(),
        (std::vector<std::pair<QString, QString>>{{QStringLiteral("Thunderbird.desktop"), QStringLiteral("Other")},
            {QStringLiteral("thunderbird.desktop"), QStringLiteral("Personal messages")}}));

    // Removing an override rebuilds neither the field nor its text: an id half typed must survive
    // it.
    QTest::keyClicks(page.appField(), QStringLiteral("kept"));
    click(page.removeButton(QStringLiteral("Thunderbird.desktop")));
    EXPECT_EQ(page.overrides().size(), 1u);
    EXPECT_EQ(store->preferences->appCategories.size(), 1);
    EXPECT_EQ(page.appField()->text(), QStringLiteral("kept"));
}

TEST_F(Styles, IsTheWindowsStylesPage)
{
    // Declared before the page so that it outlives it.
    WindowState window;
    std::unique_ptr<QWidget> page((*pageFactory(QStringLiteral("Styles")))(*store, window));
    EXPECT_NE(dynamic_cast<StylesPage*>(page.get()), nullptr);
}

} // namespace
} // namespace zindle::testing
