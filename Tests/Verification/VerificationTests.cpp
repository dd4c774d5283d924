// The parts of the self-tests that decide without a desktop or a model: the research configuration's strict
// reading, the token limit, the notch check's file names and the formatting verdicts, and the research harness's
// failures, which print one line, write no report and return 1.

#include "Verification/FormattingVerification.h"
#include "Verification/InterfaceVerification.h"
#include "Verification/LocalResearch.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/RunLoop.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zindle;
using namespace Qt::StringLiterals;
using zindle::testing::runTask;

TEST(ResearchConfiguration, ReadsTheKeysAndClampsTheHold)
{
    // The two raw strings join into one JSON object. It covers a null value, which reads like an
    // absent key, an unknown key, which is passed over, and a hold above the limit.
    const auto configuration = LocalResearch::Configuration::decode(
        R"({"kind":"cleanup","model":"/m","inputs":["a","b"],"compact":true,"promptOverride":null,)"
        R"("extraInstructions":"X","holdSeconds":500,"other":1})");
    EXPECT_EQ(configuration.kind, u"cleanup");
    EXPECT_EQ(configuration.inputs, QStringList({u"a"_s, u"b"_s}));
    EXPECT_TRUE(configuration.compact);
    EXPECT_FALSE(configuration.promptOverride);
    EXPECT_EQ(configuration.extraInstructions, u"X"_s);
    EXPECT_FALSE(configuration.demonstrations);
    // The hold is kept within 0 to 180: 500 comes down to 180, and the -5 below comes up to 0.
    // Neither is refused.
    EXPECT_EQ(configuration.holdSeconds, 180);
    EXPECT_EQ(
        LocalResearch::Configuration::decode(R"({"kind":"r","model":"m","inputs":[],"holdSeconds":-5})").holdSeconds,
        0);
}

TEST(ResearchConfiguration, RefusesMissingKeysAndWrongTypes)
{
    // The first three texts each lack one of the required keys kind, model and inputs. The next
    // four give a value of the wrong type, and none is converted: 1 does not count as true, nor
    // "5" as a number. The last is valid JSON but no object.
    for (const char* text : {
             R"({"model":"m","inputs":[]})",
             R"({"kind":"pipeline","inputs":[]})",
             R"({"kind":"residency","model":"m"})",
             R"({"kind":"editing","model":"m","inputs":[1]})",
             R"({"kind":"editing","model":"m","inputs":"a"})",
             R"({"kind":"cleanup","model":"m","inputs":[],"compact":1})",
             R"({"kind":"cleanup","model":"m","inputs":[],"holdSeconds":"5"})",
             R"(["kind"])",
         })
        EXPECT_THROW(LocalResearch::Configuration::decode(text), JsonFailure) << text;
}

// The limit lies between 96 and 1024. Ten letters are 10 bytes and get the lower bound, a hundred
// é are 200 bytes and stay as they are, and 5000 letters are cut to the upper bound.
TEST(ResearchConfiguration, TheTokenLimitIsTheClampedByteCount)
{
    EXPECT_EQ(LocalResearch::tokenLimit(QString(10, u'a')), 96);
    EXPECT_EQ(LocalResearch::tokenLimit(QString(100, u'é')), 200);
    EXPECT_EQ(LocalResearch::tokenLimit(QString(5000, u'a')), 1024);
    EXPECT_TRUE(LocalResearch::compactPrompt().endsWith(u"Use British English spelling.\n"));
}

TEST(LocalResearchRun, AFailedRunPrintsItsReasonAndWritesNoReport)
{
    TemporaryFolder folder(u"research-"_s);
    // All four runs share this path. Since none of them may create the file, the check after each
    // run also covers the ones before it.
    const QString report = folder.filePath(u"report.json"_s);
    const QString wrongType = folder.filePath(u"wrong.json"_s);
    writeFileAtomically(wrongType, R"({"kind":"editing","model":"m","inputs":[3]})");
    // This configuration and the next have no inputs, so their failure has to come from the kind
    // or the model and not from a recording.
    const QString unreadableAudio = folder.filePath(u"audio.json"_s);
    writeFileAtomically(unreadableAudio, R"({"kind":"Residency","model":"/nowhere.onnx","inputs":[]})");
    const QString noRecogniser = folder.filePath(u"streaming.json"_s);
    writeFileAtomically(noRecogniser, R"({"kind":"streaming","model":"/nowhere","inputs":[]})");
    // The last path is never written, so that run fails on reading its configuration.
    for (const QString& configuration :
        {wrongType, unreadableAudio, noRecogniser, folder.filePath(u"missing.json"_s)}) {
        EXPECT_EQ(runTask(LocalResearch::run(configuration, report)), 1);
        EXPECT_FALSE(QFile::exists(report));
    }
}

// A dot in a folder's name is no extension, so /r.d/out only gains one. Nor is the leading dot of
// a hidden file: .hidden becomes .hidden.png and keeps its name. The new extension may have a dot
// of its own, as signature.png does.
TEST(NotchFiles, OnlyTheLastExtensionOfTheLastComponentGoes)
{
    using InterfaceVerification::siblingPath;
    EXPECT_EQ(siblingPath(u"/r/notch.json"_s, u"png"_s), u"/r/notch.png");
    EXPECT_EQ(siblingPath(u"/r/out"_s, u"iconset"_s), u"/r/out.iconset");
    EXPECT_EQ(siblingPath(u"/r.d/out"_s, u"signature.png"_s), u"/r.d/out.signature.png");
    EXPECT_EQ(siblingPath(u"/r/a.b.json"_s, u"png"_s), u"/r/a.b.png");
    EXPECT_EQ(siblingPath(u"/r/.hidden"_s, u"png"_s), u"/r/.hidden.png");
}

TEST(FormattingVerdicts, TheExactFormsAndTheWordLists)
{
    // Returns a copy of the named case. The search result is dereferenced directly, so each name
    // in the table has to be one of cases().
    const auto find = [](QStringView name) {
        const auto& cases = FormattingVerification::cases();
        return *std::find_if(cases.begin(), cases.end(), [&](const auto& c) { return c.name == name; });
    };
    // ModelFlagsTests.cpp expects the same 14 in the written report, so adding or removing a case
    // changes both tests.
    ASSERT_EQ(FormattingVerification::cases().size(), 14u);
    struct Row
    {
        const char16_t* name;
        const char16_t* output;
        bool passes;
    };
    // Case and surrounding white space do not matter for the bananas, but an extra word does.
    // Noise has to leave nothing at all. Two topics need an empty line between them, where a
    // single line break fails. The date may name only the corrected day, so a text that still has
    // Tuesday fails.
    for (const Row& row : std::initializer_list<Row>{
             {u"bananas", u"2 bananas.", true},
             {u"bananas", u"  2 Bananas\n", true},
             {u"bananas", u"Only 2 bananas.", false},
             {u"noise only", u"", true},
             {u"noise only", u"Ahem.", false},
             {u"indirect question", u"I wonder when John arrives. Tell me when John arrives?", false},
             {u"topic paragraphs", u"The design is approved tomorrow.\nThe invoice is unpaid, Friday.", false},
             {u"topic paragraphs", u"The design is approved tomorrow.\n\nThe invoice is unpaid, Friday.", true},
             {u"date", u"Send the draft on Wednesday. Do not send the invoice.", true},
             {u"date", u"Send it Tuesday, sorry Wednesday. Do not send the invoice.", false},
         })
        EXPECT_EQ(FormattingVerification::judge(find(row.name), QString::fromUtf16(row.output)), row.passes)
            << QString::fromUtf16(row.name).toStdString() << ": " << QString::fromUtf16(row.output).toStdString();
}

TEST(FormattingPrompt, EndsWithTheVocabularyBlock)
{
    // The block is empty, with no dictionary words between its tags, and nothing may follow it. A
    // failure prints the last 80 characters.
    const QString prompt = FormattingVerification::localPromptOpening();
    EXPECT_TRUE(prompt.endsWith(u"<vocabulary></vocabulary>")) << prompt.right(80).toStdString();
}
