/*
 * Checks the dictionary page against a real store: tests either write preferences and read the
 * page, or act on the page and read the store. Changes made on either side must show on the other,
 * with the page ordering and filtering its rows while the stored list keeps its own order. Adding
 * a word runs through a separate editor sheet, and the store's own limits are also tested without
 * a page.
 */
#include "ViewFixture.h"

#include "Kit/BrandButton.h"
#include "Kit/BrandTheme.h"
#include "Kit/Controls.h"
#include "Views/ControlRows.h"
#include "Views/DictionaryPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zindle::testing {
namespace {

using Dictionary = ViewFixture;

// Every call makes a new random id, so a test that has to find a row again must keep the entry it
// built.
DictionaryEntry entry(const QString& word, const QString& heard = {}, bool starred = false)
{
    return {QUuid::createUuid(), word, heard, starred};
}

// Keeps the order of the page's entries, after its sorting and search, so comparing the list
// checks both at once.
QStringList words(const DictionaryPage& page)
{
    QStringList shown;
    for (const DictionaryEntry& each : page.entries())
        shown << each.word;
    return shown;
}

TEST_F(Dictionary, StarredFirstThenNamesInNumericOrderAndSearchOfBothForms)
{
    Personalization preferences = store->preferences;
    preferences.dictionary = {entry(QStringLiteral("apple")), entry(QStringLiteral("Item 10")),
        entry(QStringLiteral("zebra"), {}, true), entry(QStringLiteral("Item 2")),
        entry(QStringLiteral("Bärlin"), QStringLiteral("berlin"))};
    store->preferences = preferences;
    DictionaryPage page(*store);
    page.show();
    // The starred zebra leads although it comes last by name. Numbers inside words compare by
    // value: digit by digit, Item 10 would come before Item 2.
    EXPECT_EQ(words(page),
        (QStringList{QStringLiteral("zebra"), QStringLiteral("apple"), QStringLiteral("Bärlin"),
            QStringLiteral("Item 2"), QStringLiteral("Item 10")}));

    // Only the heard form "berlin" can match, since the word itself has an ä; the capitals show
    // that case is ignored.
    QTest::keyClicks(page.searchField(), QStringLiteral("BERLIN"));
    EXPECT_EQ(words(page), QStringList{QStringLiteral("Bärlin")});
    // The key is appended, so the search is now BERLINx and matches nothing.
    QTest::keyClicks(page.searchField(), QStringLiteral("x"));
    EXPECT_TRUE(words(page).isEmpty());
    EXPECT_TRUE(page.emptyLine()->isVisible());

    // A word stored with a combining accent is found by its precomposed form, and not without the accent.
    preferences.dictionary = {entry(QStringLiteral("Rene\u0301e")), entry(QStringLiteral("Renee"))};
    store->preferences = preferences;
    // Selecting the old text makes the next keys replace it instead of extending BERLINx.
    page.searchField()->selectAll();
    QTest::keyClicks(page.searchField(), QStringLiteral("REN\u00C9E"));
    EXPECT_EQ(words(page), QStringList{QStringLiteral("Rene\u0301e")});
    page.searchField()->selectAll();
    QTest::keyClicks(page.searchField(), QStringLiteral("renee"));
    EXPECT_EQ(words(page), QStringList{QStringLiteral("Renee")});
}

TEST_F(Dictionary, AHairlineStandsBetweenRowsAndNoneAfterTheLast)
{
    // isVisibleTo tells whether a line would show whenever the page does, so lines that exist but
    // are hidden are left out of the count.
    const auto lines = [](const DictionaryPage& page) {
        std::vector<QWidget*> shown;
        for (QWidget* line : page.findChildren<QWidget*>(QStringLiteral("hairline")))
            if (line->isVisibleTo(&page))
                shown.push_back(line);
        return shown;
    };
    Personalization preferences = store->preferences;
    preferences.dictionary = {entry(QStringLiteral("apple"))};
    store->preferences = preferences;
    DictionaryPage page(*store);
    page.resize(700, 900);
    page.show();
    EXPECT_TRUE(lines(page).empty());

    preferences.dictionary.push_back(entry(QStringLiteral("pear")));
    preferences.dictionary.push_back(entry(QStringLiteral("plum")));
    store->preferences = preferences;
    QTest::qWait(0); // a widget added to a shown layout shows itself on the next turn
    const std::vector<QWidget*> shown = lines(page);
    // Three rows have two gaps between them, and nothing follows the third.
    ASSERT_EQ(shown.size(), 2u);
    // Reads a painted pixel, since a line widget of the right size could still draw nothing or the
    // wrong colour.
    const QImage drawn = shown.front()->grab().toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 0).rgb(), BrandTheme::hairline.current().rgb());
}

TEST_F(Dictionary, AddingAWordGoesThroughTheSheetWhichKeepsARefusedEdit)
{
    Personalization preferences = store->preferences;
    preferences.dictionary = {entry(QStringLiteral("IPHONE"))};
    store->preferences = preferences;
    DictionaryPage page(*store);
    page.show();
    click(page.addButton());
    DictionaryEditor* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);

    // This differs from the stored IPHONE only in case, which is enough to count as a duplicate.
    QTest::keyClicks(editor->wordField(), QStringLiteral("iPhone"));
    QTest::keyClick(editor->wordField(), Qt::Key_Return);
    EXPECT_EQ(editor->errorLabel()->text(), QStringLiteral("That word or correction already exists."));
    EXPECT_EQ(editor->wordField()->text(), QStringLiteral("iPhone"));
    EXPECT_EQ(store->preferences->dictionary.size(), 1u);

    editor->wordField()->selectAll();
    // The spaces around the word must be gone once it is stored.
    QTest::keyClicks(editor->wordField(), QStringLiteral("  Zindle  "));
    QTest::keyClicks(editor->heardField(), QStringLiteral("zin dell"));
    click(editor->starSwitch()->toggle());
    click(editor->saveButton());
    // Once the page has let go of the sheet, the editor pointer must not be used again, so all
    // later checks read the store and the page.
    ASSERT_TRUE(runUntil([&] { return page.editor() == nullptr; }));
    ASSERT_EQ(store->preferences->dictionary.size(), 2u);
    // A new word is appended, so it is last in the store even though its star puts it first on the
    // page.
    const DictionaryEntry& saved = store->preferences->dictionary.back();
    EXPECT_EQ(saved.word, QStringLiteral("Zindle"));
    EXPECT_EQ(saved.heardAs, QStringLiteral("zin dell"));
    EXPECT_TRUE(saved.starred);
    EXPECT_EQ(words(page).front(), QStringLiteral("Zindle"));
    EXPECT_TRUE(stored().contains(QLatin1StringView("personalization.v1")));
}

TEST_F(Dictionary, TheStoreRefusesEmptyLongAndPunctuationOnlyWords)
{
    const QString limit(120, u'a');
    // Each case pairs an entry with the expected refusal, where nullopt means it is accepted. Both
    // limits are tested at the edge: a correction phrase of 120 characters passes, while 121
    // characters are refused in either field.
    const std::pair<DictionaryEntry, std::optional<QString>> cases[] = {
        {entry(QStringLiteral("   ")), QStringLiteral("Enter a word or phrase of up to 120 characters.")},
        {entry(QStringLiteral("?!…")), QStringLiteral("Enter a word or phrase of up to 120 characters.")},
        {entry(limit + u'a'), QStringLiteral("Enter a word or phrase of up to 120 characters.")},
        {entry(QStringLiteral("ok"), limit), std::nullopt},
        {entry(QStringLiteral("fine"), limit + u'b'),
            QStringLiteral("Keep the correction phrase under 120 characters.")},
    };
    for (const auto& [candidate, refusal] : cases)
        EXPECT_EQ(store->saveDictionary(candidate), refusal) << candidate.word.toStdString();
}

TEST_F(Dictionary, StarAndRemoveActOnTheStoredListAtOnce)
{
    const DictionaryEntry first = entry(QStringLiteral("alpha"));
    const DictionaryEntry second = entry(QStringLiteral("beta"));
    Personalization preferences = store->preferences;
    preferences.dictionary = {first, second};
    store->preferences = preferences;
    DictionaryPage page(*store);
    page.show();
    // Finds a row's button by its accessible name. The row is looked up on every call, so a list
    // that was reordered by the last click leaves no stale pointer behind.
    const auto button = [&](const QUuid& id, const QString& name) {
        for (QToolButton* each : page.row(id)->findChildren<QToolButton*>()) {
            if (each->accessibleName() == name)
                return each;
        }
        return static_cast<QToolButton*>(nullptr);
    };
    click(button(second.id, QStringLiteral("Prioritise word")));
    // The stored position stays 1: a star moves the word on the page, not in the store.
    EXPECT_TRUE(store->preferences->dictionary[1].starred);
    EXPECT_EQ(words(page).front(), QStringLiteral("beta"));
    click(button(first.id, QStringLiteral("Remove word")));
    ASSERT_EQ(store->preferences->dictionary.size(), 1u);
    EXPECT_EQ(page.row(first.id), nullptr);
}

TEST_F(Dictionary, TheEmailIsSavedTrimmedAndRemovedAgain)
{
    DictionaryPage page(*store);
    page.show();
    EXPECT_FALSE(page.emailRemove()->isVisible());
    QTest::keyClicks(page.emailField(), QStringLiteral("me@example"));
    EXPECT_FALSE(page.emailSave()->isEnabled());
    QTest::keyClicks(page.emailField(), QStringLiteral(".com "));
    ASSERT_TRUE(page.emailSave()->isEnabled());
    click(page.emailSave());
    EXPECT_EQ(store->preferences->emailSnippet, QStringLiteral("me@example.com"));
    // Trimming applies to the stored value only; the field keeps the trailing space as typed.
    EXPECT_EQ(page.emailField()->text(), QStringLiteral("me@example.com "));
    ASSERT_TRUE(page.emailRemove()->isVisible());
    click(page.emailRemove());
    EXPECT_FALSE(store->preferences->emailSnippet.has_value());
    EXPECT_TRUE(page.emailField()->text().isEmpty());
}

} // namespace
} // namespace zindle::testing
