/*
 * Pins down how the records are stored: which JSON keys are written or left out, which input is
 * refused, what number a date becomes and which raw texts the enumerations accept. Two builders
 * supply transcripts, one as a JSON object with the optional keys missing, one as a struct with
 * them set. The JSON tests either convert there and back and compare, or spoil a single value of
 * good JSON and expect JsonFailure. The remaining tests cover page names, word counts and the
 * error type.
 */
#include "Core/CommandSpeechMode.h"
#include "Core/DeviceActionShortcut.h"
#include "Core/DictationShortcut.h"
#include "Core/NoteLibrary.h"
#include "Core/OnboardingLesson.h"
#include "Core/SessionPhase.h"
#include "Core/SettingsPage.h"
#include "Core/ZindleError.h"

#include "Support/Json/Json.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zindle;

namespace {

// Tests that need a bad record copy this object and replace one value, so the other values must
// stay valid or the expected exception would prove nothing.
QJsonObject transcriptObject()
{
    return parseJsonObject(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":10.5,"raw":"um hello",
        "text":"Hello.","duration":2.25,"mode":"api","appName":"Mousepad","cleaned":true})");
}

// cleanupRequested is false, not true, so a round trip also shows that a stored false stays apart
// from an absent value. The fractions are exact in binary and .125 s is a whole number of
// milliseconds, so the comparison needs no tolerance.
Transcript fullTranscript()
{
    return Transcript{
        .id = QUuid::createUuid(),
        .date = dateFromStored(700'000'000.125),
        .raw = QStringLiteral("raw words"),
        .text = QStringLiteral("Raw words."),
        .duration = 3.5,
        .mode = ProcessingMode::local,
        .appName = QStringLiteral("Firefox"),
        .cleaned = true,
        .projectID = QUuid::createUuid(),
        .processingSeconds = 0.75,
        .cleanupRequested = false,
    };
}

} // namespace

TEST(Records, ATranscriptWithoutItsLaterFieldsReadsAndWritesThemAbsent)
{
    const Transcript transcript = Transcript::fromJson(transcriptObject());
    EXPECT_EQ(transcript.mode, ProcessingMode::api);
    EXPECT_EQ(transcript.appName, QStringLiteral("Mousepad"));
    EXPECT_FALSE(transcript.projectID || transcript.processingSeconds || transcript.cleanupRequested);
    const QJsonObject written = transcript.toJson();
    // Eight keys came in and eight go out: absent fields are left out, not written as null.
    EXPECT_EQ(written.size(), 8);
    // QUuid::toString gives lower case in braces by default; the stored form is upper case without
    // them.
    EXPECT_EQ(
        written.value(QLatin1StringView("id")).toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

    // An explicit null reads the same as a missing key.
    QJsonObject withNull = transcriptObject();
    withNull.insert(QStringLiteral("cleanupRequested"), QJsonValue::Null);
    EXPECT_FALSE(Transcript::fromJson(withNull).cleanupRequested);
}

TEST(Records, ALibraryRoundTripsThroughItsCompactJson)
{
    const QUuid projectID = QUuid::createUuid();
    // Holds values a round trip could easily lose: a date before the zero point, a project with
    // its last two members left at their defaults, a scratchpad that is set though empty, and a
    // flag that is false.
    const NoteLibrary library{
        .transcripts = {fullTranscript(), Transcript::fromJson(transcriptObject())},
        .projects = {NoteProject{projectID, QStringLiteral("Trip"), dateFromStored(-1), QStringLiteral("Went well."),
                         dateFromStored(5)},
            NoteProject{QUuid::createUuid(), QStringLiteral("Open"), dateFromStored(0), {}, {}}},
        .activeProjectID = projectID,
        .scratchpad = QString(),
        .clipboard = std::vector{ClipboardEntry{
            QUuid::createUuid(), dateFromStored(1), QStringLiteral("copied"), QStringLiteral("Dictation"), false}},
    };
    const QByteArray json = writeJson(library.toJson());
    // No text in this library contains either sequence, so a match could only come from the JSON
    // layout.
    EXPECT_FALSE(json.contains("\": ") || json.contains('\n'));
    EXPECT_EQ(NoteLibrary::fromJson(parseJsonObject(json)), library);
}

TEST(Records, ALibraryNeedsItsNotesAndProjectsAndFailsWhole)
{
    const NoteLibrary minimal = NoteLibrary::fromJson(parseJsonObject(R"({"transcripts":[],"projects":[]})"));
    EXPECT_FALSE(minimal.activeProjectID || minimal.scratchpad || minimal.clipboard);
    // QJsonObject returns its keys sorted, hence projects before transcripts.
    EXPECT_EQ(minimal.toJson().keys(), (QStringList{QStringLiteral("projects"), QStringLiteral("transcripts")}));

    // An empty list is accepted above, but a missing one is an error.
    EXPECT_THROW(NoteLibrary::fromJson(parseJsonObject(R"({"transcripts":[]})")), JsonFailure);
    for (const char* mode : {"Local", "remote", ""}) {
        QJsonObject bad = transcriptObject();
        bad.insert(QStringLiteral("mode"), QString::fromLatin1(mode));
        EXPECT_THROW(Transcript::fromJson(bad), JsonFailure) << mode;
        // The good transcript comes first, so this shows that one bad record rejects the whole
        // library instead of being skipped.
        const QJsonObject library{{QStringLiteral("transcripts"), QJsonArray{transcriptObject(), bad}},
            {QStringLiteral("projects"), QJsonArray{}}};
        EXPECT_THROW(NoteLibrary::fromJson(library), JsonFailure) << mode;
    }
    QJsonObject badId = transcriptObject();
    badId.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
    EXPECT_THROW(Transcript::fromJson(badId), JsonFailure);
    QJsonObject badType = transcriptObject();
    // A JSON number is not converted to a boolean, even where 1 could pass for true.
    badType.insert(QStringLiteral("cleaned"), 1);
    EXPECT_THROW(Transcript::fromJson(badType), JsonFailure);
}

TEST(Records, AClipboardEntryKeepsAnAbsentPersistentFlagAbsent)
{
    const ClipboardEntry entry = ClipboardEntry::fromJson(parseJsonObject(
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":0,"text":"t","source":"Firefox","persistent":null})"));
    EXPECT_FALSE(entry.persistent);
    EXPECT_FALSE(entry.toJson().contains(QLatin1StringView("persistent")));
    ClipboardEntry kept = entry;
    kept.persistent = true;
    EXPECT_NE(kept, entry);
}

TEST(Records, StoredDatesCountFrom2001)
{
    EXPECT_EQ(storedDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())), 0.0);
    EXPECT_EQ(storedDate(QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), QTimeZone::utc())), -1.0);
    // From 1970 to 2001 there are 31 years with 8 leap days: 11,323 days of 86,400 seconds,
    // counted backwards from zero.
    EXPECT_EQ(storedDate(QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc())), -978'307'200.0);
}

TEST(Records, RawValuesAreExactAndCasesKeepTheirOrder)
{
    EXPECT_EQ(fromRawValue<DictationShortcut>(u"fn"), DictationShortcut::fn);
    // Neither case nor surrounding space is forgiven when a raw value is read.
    for (const char16_t* text : {u"Fn", u" fn", u""})
        EXPECT_FALSE(fromRawValue<DictationShortcut>(QStringView(text)));
    EXPECT_EQ(rawValue(DictationShortcut::controlOptionSpace), QStringLiteral("controlOptionSpace"));
    EXPECT_EQ(allCases<ProcessingMode>(), (std::array{ProcessingMode::local, ProcessingMode::api}));
    EXPECT_EQ(allCases<DeviceActionShortcut>().back(), DeviceActionShortcut::disabled);
    EXPECT_EQ(fromRawValue<CommandSpeechMode>(u"cloud"), CommandSpeechMode::cloud);
    EXPECT_EQ(fromRawValue<OnboardingLesson>(u"selection"), OnboardingLesson::selection);
    EXPECT_EQ(rawValue(SessionPhase::recovery), QStringLiteral("recovery"));
    // Adding or removing a phase fails here until the count is changed too.
    EXPECT_EQ(allCases<SessionPhase>().size(), 8u);
}

TEST(Records, SettingsPagesAreFoundByTheNamesPeopleSay)
{
    // Several names may lead to one page, but the lookup neither lowers case nor trims, so callers
    // must pass the name already in that form.
    const std::pair<const char16_t*, std::optional<SettingsPage>> cases[] = {
        {u"volume", SettingsPage::sound},
        {u"audio", SettingsPage::sound},
        {u"sound", SettingsPage::sound},
        {u"brightness", SettingsPage::displays},
        {u"wi fi", SettingsPage::wifi},
        {u"wifi", SettingsPage::wifi},
        {u"privacy and security", SettingsPage::privacy},
        {u"notifications", SettingsPage::notifications},
        {u"Sound", std::nullopt},
        {u" sound", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& [name, page] : cases)
        EXPECT_EQ(settingsPageNamed(QStringView(name)), page) << QString::fromUtf16(name).toStdString();
}

TEST(Records, WordsAreRunsBetweenAnyWhiteSpace)
{
    EXPECT_EQ(countWords(u"  Hello,   world  "), 2);
    EXPECT_EQ(countWords(u"   "), 0);
    EXPECT_EQ(countWords(u"one\ntwo"), 2);
    // A no-break space, an em space and a tab each separate words, which gives four.
    EXPECT_EQ(countWords(u"one\u00A0two\u2003three\tfour"), 4);
    // The raw text still has two words, so a count of 3 shows that the final text is counted.
    Transcript transcript = fullTranscript();
    transcript.text = QStringLiteral("a b c");
    EXPECT_EQ(transcript.wordCount(), 3);
}

TEST(Records, AnErrorCarriesItsSentenceUnchanged)
{
    const QString sentence =
        QStringLiteral("No speech was captured. Hold the shortcut and speak a little closer to the microphone.");
    try {
        // Caught by its base type, so a handler that knows only Failure still gets the full
        // sentence.
        throw ZindleError(sentence);
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(), sentence);
    }
}
