/*
 * Drives the kit's widgets as a user or a screen reader would, with key presses, clicks,
 * accessibility actions and rendering to images, then reads back their state. Switch tests tie a
 * control to a Published<bool> with bindChecked and follow the value both ways. Picker tests tell
 * the user's choices from the program's by counting selected signals. Drawing tests switch the
 * shared InterfaceEnvironment between dark and light before building the widget, and put it back
 * to light at the end so that later tests in the process start the same.
 */
#include "Kit/AccessibleToggle.h"
#include "Kit/Bindings.h"
#include "Kit/BrandTheme.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"

#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <cmath>

#include <gtest/gtest.h>

namespace zindle {
namespace {

TEST(Switch, TogglesFromTheKeyboardAndWritesBackOnlyUserChanges)
{
    Published<bool> enabled(false);
    QObject owner;
    Switch toggle(QStringLiteral("Sounds"));
    bindChecked(&toggle, enabled);
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Sounds"));
    EXPECT_FALSE(toggle.isChecked());

    // Counts each notice of a new value. One assignment has to give exactly 1: observing alone
    // must not call back, and the switch must not write back the value it was just given.
    int writes = 0;
    enabled.observe(&owner, [&](bool) { ++writes; });
    enabled = true; // a change from elsewhere shows, without echo
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(writes, 1);

    // The switch stands at true here, so Space takes it to false, and this time the change does
    // travel back into the setting.
    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(enabled.get());
    EXPECT_EQ(writes, 2);
}

// Assistive technology toggles a switch or a check box as a click does: the bound setting follows, and the
// interface tells the new state.
TEST(Switch, AssistiveTechnologysToggleAndPressChangeTheSettingLikeAClick)
{
    // Has to come before the first query, since Qt keeps the accessible interface it once made for
    // an object.
    installToggleAccessibility();
    Switch toggle(QStringLiteral("Natural cleanup"));
    // In a check box's text a single & marks the shortcut letter and && stands for a real one, so
    // the spoken name is expected to be "Remember & keep".
    QCheckBox box(QStringLiteral("&Remember && keep"));
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{&toggle, &box}) {
        Published<bool> enabled(false);
        bindChecked(button, enabled);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
        // Compares just the first two names, so further actions may follow them; the order toggle,
        // then press, is fixed.
        EXPECT_EQ(actions->actionNames().mid(0, 2),
            QStringList({QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}));

        // Both actions flip the state: toggle takes the setting from false to true, press takes it
        // back to false.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(enabled.get()) << button->metaObject()->className();
        EXPECT_TRUE(accessible->state().checked);
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(enabled.get());
        EXPECT_FALSE(accessible->state().checked);

        // The setting is false by now, so a toggle that got through would show up as true.
        button->setEnabled(false);
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_FALSE(enabled.get()) << "a disabled control does not change";
    }
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(&toggle)->text(QAccessible::Name), QStringLiteral("Natural cleanup"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Name), QStringLiteral("Remember & keep"));
}

// Relative luminance as WCAG uses it: each sRGB channel is made linear, then weighted. The weights
// add up to 1, so white gives 1 and black 0; a channel of 0.5 becomes about 0.214, not 0.5.
double luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The WCAG contrast ratio, the same whichever colour comes first. Equal colours give 1; black on
// white gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b)
{
    // The list form returns values: the two-argument one would return references to these temporaries.
    const auto [dark, light] = std::minmax({luminance(a), luminance(b)});
    return (light + 0.05) / (dark + 0.05);
}

// On a card, in either appearance and state, the track stands out from the card and the knob from the track.
TEST(Switch, TrackAndKnobShowOnTheCardInBothAppearances)
{
    for (const bool dark : {false, true}) {
        InterfaceEnvironment::current().set(dark, false, false);
        for (const bool on : {false, true}) {
            Switch toggle(QStringLiteral("Sounds"));
            toggle.setChecked(on);
            toggle.resize(toggle.sizeHint());
            QImage image(toggle.size(), QImage::Format_ARGB32);
            const QColor card = BrandTheme::surface.current();
            // The card is painted first and the switch is rendered without its window background,
            // so the pixels around and under the control keep the card's colour.
            image.fill(card);
            toggle.render(&image, {}, {}, QWidget::DrawChildren);
            const int middle = image.height() / 2;
            // The knob is sampled 13 pixels from the end where it rests, right when on and left
            // when off; the track 9 pixels from the opposite end, where no knob covers it. A
            // change to the switch's measures may move these points.
            const QColor knob = image.pixelColor(on ? image.width() - 13 : 13, middle);
            const QColor track = image.pixelColor(on ? 9 : image.width() - 9, middle);
            SCOPED_TRACE(::testing::Message() << "dark " << dark << ", on " << on);
            // On a card of luminance 1, a ratio of 1.4 asks for a track of at most 1.05 / 1.4 -
            // 0.05 = 0.70.
            EXPECT_GE(contrast(track, card), 1.4);
            EXPECT_GE(contrast(knob, track), 1.4);
        }
    }
    InterfaceEnvironment::current().set(false, false, false);
}

TEST(BrandMenu, IsDrawnOnTheBrandsSurfaceInEitherAppearance)
{
    for (const bool dark : {false, true}) {
        InterfaceEnvironment::current().set(dark, false, false);
        BrandMenu menu;
        menu.addAction(QStringLiteral("Delete note"));
        // The menu is never shown, so it is polished by hand for its style to count in the size
        // hint.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage image = menu.grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, 2), BrandTheme::surface.current()) << "dark " << dark;
    }
    InterfaceEnvironment::current().set(false, false, false);
}

TEST(SegmentedPicker, CanShowNoSelectionAndMovesWithTheArrowKeys)
{
    SegmentedPicker picker(
        {QStringLiteral("Casual"), QStringLiteral("Normal"), QStringLiteral("Formal")}, QStringLiteral("Tone"));
    QSignalSpy chosen(&picker, &SegmentedPicker::selected);
    EXPECT_EQ(picker.currentIndex(), -1);
    for (int i = 0; i < picker.count(); ++i)
        EXPECT_FALSE(picker.segment(i)->isChecked());

    QTest::keyClick(&picker, Qt::Key_Right);
    EXPECT_EQ(picker.currentIndex(), 0);
    // From no selection the first press chose 0; these three go to 1, then 2, then stay at 2. The
    // end does not wrap round to 0, yet the fourth press is still signalled, hence 4.
    QTest::keyClick(&picker, Qt::Key_Right);
    QTest::keyClick(&picker, Qt::Key_Right);
    QTest::keyClick(&picker, Qt::Key_Right);
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_EQ(chosen.count(), 4);

    // With three segments the valid indexes are 0 to 2; one out of range clears the selection
    // instead of being ignored.
    picker.setCurrentIndex(7);
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(chosen.count(), 4); // only the user's choices are told
    picker.segment(1)->click();
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_TRUE(picker.segment(1)->isChecked());
    EXPECT_FALSE(picker.segment(2)->isChecked());
    EXPECT_EQ(picker.segment(1)->accessibleName(), QStringLiteral("Normal"));
}

// A shortcut that the desktop cannot hold is switched off in the picker: the arrow keys pass over it too.
TEST(SegmentedPicker, TheArrowKeysPassOverASegmentSwitchedOff)
{
    SegmentedPicker picker({QStringLiteral("Alt"), QStringLiteral("Alt + Space"), QStringLiteral("Ctrl + Alt + Space")},
        QStringLiteral("Shortcut"));
    picker.segment(1)->setEnabled(false);
    picker.setCurrentIndex(0);
    // With segment 1 disabled, Right goes from 0 straight to 2 and Left from 2 back to 0.
    QTest::keyClick(&picker, Qt::Key_Right);
    EXPECT_EQ(picker.currentIndex(), 2);
    QTest::keyClick(&picker, Qt::Key_Left);
    EXPECT_EQ(picker.currentIndex(), 0);
}

TEST(SegmentedPicker, WrapsItsSegmentsOntoFurtherRowsWhereTheRowIsTooNarrow)
{
    SegmentedPicker picker({QStringLiteral("OpenAI · direct"), QStringLiteral("ElevenLabs Scribe v2 Realtime"),
                               QStringLiteral("Deepgram Nova-3")},
        QStringLiteral("Speech provider"));
    const QSize whole = picker.sizeHint();
    EXPECT_EQ(picker.heightForWidth(whole.width()), whole.height());
    picker.resize(whole);
    // Shown so that the layout is applied before any segment's geometry is read. The last segment
    // at top 0 means that all fit on one row.
    picker.show();
    EXPECT_EQ(picker.segment(2)->geometry().top(), 0);

    const int narrow = picker.minimumSizeHint().width();
    // Without this gap between the two widths nothing would have to wrap, and the checks below
    // would prove little.
    ASSERT_LT(narrow, whole.width());
    picker.resize(narrow, picker.heightForWidth(narrow));
    EXPECT_GT(picker.height(), whole.height());
    // QRect::right() is the last column inside the rectangle, so in a picker 100 pixels wide a
    // segment may reach 99 at most.
    for (int i = 0; i < picker.count(); ++i)
        EXPECT_LE(picker.segment(i)->geometry().right(), narrow - 1) << i;
    EXPECT_GT(picker.segment(2)->geometry().top(), picker.segment(0)->geometry().top());
}

TEST(DisclosureGroup, ShowsItsContentWhenOpened)
{
    auto* content = new QWidget;
    DisclosureGroup group(QStringLiteral("Advanced"), content);
    // A widget counts as visible only when its ancestors are shown too, so without this the
    // content would look closed in every state.
    group.show();
    EXPECT_FALSE(content->isVisible());
    group.header()->setFocus();
    QTest::keyClick(group.header(), Qt::Key_Space);
    EXPECT_TRUE(group.isExpanded());
    EXPECT_TRUE(content->isVisible());
    group.setExpanded(false);
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(group.header()->accessibleName(), QStringLiteral("Advanced"));
}

TEST(ClampedLabel, ClampsToItsLinesWithAnEllipsis)
{
    ClampedLabel label(2);
    // Too long for two lines at 120 pixels and with a line break of its own, so the text has to be
    // cut and the last visible line ends in the ellipsis character.
    label.setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen\nfourteen"));
    const QStringList lines = label.visibleLines(120);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // The accessible name keeps the whole text, so what the clamp hides can still be read out.
    EXPECT_EQ(label.accessibleName(), label.text());
    EXPECT_EQ(label.heightForWidth(120), 2 * QFontMetrics(label.font()).lineSpacing());

    label.setText(QStringLiteral("<b>short</b> & sweet"));
    EXPECT_EQ(label.visibleLines(400), QStringList{QStringLiteral("<b>short</b> & sweet")}); // plain text, as written
    // Tooltips may be read as rich text. Parsing this one as HTML and getting the same plain text
    // back shows that <b> and & were escaped.
    QTextDocument tooltip;
    tooltip.setHtml(label.toolTip());
    EXPECT_EQ(tooltip.toPlainText(), label.text());

    // A run without spaces wraps anywhere, so no width is too narrow for it.
    label.setText(QString(200, u'w'));
    EXPECT_EQ(label.visibleLines(60).size(), 2);
    EXPECT_LE(label.minimumSizeHint().width(), 60);
}

TEST(SymbolView, HasItsDescriptionAsItsName)
{
    SymbolView symbol(QStringLiteral("command"), 15, Qt::green, QStringLiteral("Device command"));
    EXPECT_EQ(symbol.accessibleName(), QStringLiteral("Device command"));
    EXPECT_FALSE(symbol.pixmap().isNull());
}

} // namespace
} // namespace zindle
