/*
 * Checks how a snapshot finds the control a phrase names, how controls and states are turned into
 * text, and how errors read. selectControl either returns one control or throws, and selection()
 * turns both outcomes into a string, so successes and failures are compared in the same way. Most
 * checks compare whole strings, so a change in wording or separators shows up here.
 */
#include "AppControlFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::button;
using testing::field;
using testing::snapshotOf;
using Error = AppCommandAutomationError;

QString selection(const AppAccessibilitySnapshot& snapshot, const QString& query)
{
    try {
        return snapshot.selectControl(query).id;
    } catch (const Error& error) {
        return error.sentence();
    }
}

TEST(AppCommandSnapshot, selectsTheOneControlAPhraseNames)
{
    AppCommandControl later = button(u"ax.1"_s, u"Later"_s);
    // The word "send" is in the label but not in the title, which makes this a weaker match for
    // "send" than the button titled "Send".
    later.label = u"Send later"_s;
    AppCommandControl secure = field(u"ax.2"_s, u"Password"_s);
    secure.secure = true;
    AppCommandControl hidden = button(u"ax.3"_s, u"Hidden"_s);
    hidden.visible = false;
    AppCommandControl disabled = button(u"ax.4"_s, u"Résumé"_s);
    // A disabled control can still be selected, unlike a hidden or secure one, and "resume" finds
    // "Résumé" without its accents.
    disabled.enabled = false;
    AppCommandControl popUp;
    popUp.id = u"ax.5"_s;
    // This control has no title or label, so "pop up" has to find it through its role.
    popUp.role = u"AXPopUpButton"_s;
    popUp.supportsPress = true;
    AppCommandControl staticText;
    staticText.id = u"ax.6"_s;
    staticText.role = u"AXStaticText"_s;
    // The title fits the query "caption", but static text with no supported action is not a
    // candidate.
    staticText.title = u"Caption"_s;
    const auto snapshot = snapshotOf({button(u"ax.10"_s, u"Send"_s), later, secure, hidden, disabled, popUp, staticText,
        button(u"ax.7"_s, u"Wi-Fi"_s)});
    EXPECT_EQ(selection(snapshot, u"send"_s), u"ax.10"_s);
    // Here the two buttons tie, so neither is picked. The ids are listed as ax.1, ax.10, although
    // the snapshot holds them the other way round.
    EXPECT_EQ(selection(snapshot, u"the send button"_s), u"More than one control matched: ax.1, ax.10."_s);
    EXPECT_EQ(selection(snapshot, u"the button"_s), u"No accessible control matched ‘the button’."_s);
    EXPECT_EQ(selection(snapshot, u"resume"_s), u"ax.4"_s);
    EXPECT_EQ(selection(snapshot, u"password"_s), u"No accessible control matched ‘password’."_s);
    EXPECT_EQ(selection(snapshot, u"hidden"_s), u"No accessible control matched ‘hidden’."_s);
    EXPECT_EQ(selection(snapshot, u"pop up"_s), u"ax.5"_s);
    EXPECT_EQ(selection(snapshot, u"caption"_s), u"No accessible control matched ‘caption’."_s);
    EXPECT_EQ(selection(snapshot, u"wi-fi"_s), u"ax.7"_s);
    EXPECT_EQ(selection(snapshotOf({}), u"send"_s), u"No accessible control matched ‘send’."_s);
}

TEST(AppCommandSnapshot, describesAndFingerprints)
{
    AppCommandControl send = button(u"ax.0"_s, u"Send"_s);
    send.help = u"Send message"_s;
    EXPECT_EQ(send.semanticDescription(), u"AXButton | title: Send | help: Send message | pressable"_s);
    AppCommandControl bare;
    bare.role = u"AXButton"_s;
    EXPECT_EQ(bare.semanticText(), u"AXButton"_s);
    // A null title is left out, but an empty one is kept and joined, which gives the leading
    // space.
    bare.title = u""_s;
    EXPECT_EQ(bare.semanticText(), u" AXButton"_s);
    // The colons stay when parts are absent, so the parts keep their places; in the next check the
    // second argument, "3:abc", fills the third.
    EXPECT_EQ(AppCommandAXObservation::stateFingerprintOf(snapshotOf({}), std::nullopt), u"42:::"_s);
    EXPECT_EQ(AppCommandAXObservation::stateFingerprintOf(snapshotOf({send}), u"3:abc"_s),
        u"42::3:abc:ax.0|AXButton|Send||1|1|0|0|1|0|0|"_s);
    EXPECT_EQ(valueFingerprint(QString()), u"0:14650fb0739d0383"_s);
    EXPECT_NE(valueFingerprint(u"Hello"_s), valueFingerprint(u"hello"_s));
    // The number before the colon follows the UTF-8 size: "é" is one character but two bytes.
    EXPECT_TRUE(valueFingerprint(u"é"_s).startsWith(u"2:"_s));
}

TEST(AppCommandAutomationError, saysWhatWentWrong)
{
    EXPECT_EQ(Error::maxStepsExceeded(12).sentence(), u"The app-control task exceeded its 12-step limit."_s);
    EXPECT_EQ(Error::confirmationRequired(AppCommandConsequence::send).sentence(),
        u"User confirmation is required before attempting to send."_s);
    // The enumerator is named deletion, but the sentence says "delete".
    EXPECT_EQ(Error::confirmationDenied(AppCommandConsequence::deletion).sentence(),
        u"The requested delete action was not confirmed."_s);
    EXPECT_EQ(Error::verificationFailed(u"Pressed Send."_s).sentence(),
        u"The app did not confirm the requested change: Pressed Send."_s);
    EXPECT_EQ(Error::noAXControls(u"Notes"_s).sentence(), u"Notes did not expose usable Accessibility controls."_s);
}

} // namespace
} // namespace zindle
