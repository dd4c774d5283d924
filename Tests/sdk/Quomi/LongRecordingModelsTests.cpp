// The prepared speech engine on long recordings: published sentences one after another with pauses between them
// keep their words across the windows, as many as the same sentences transcribed one by one, in English (human
// speech), in Spanish (a published text spoken by espeak-ng) and in Mexican Spanish and Canadian French (the human
// voice prompts of a telephone exchange), and the Mexican Spanish prompts joined with a second of silence make
// hardly more word errors against their published transcripts than each prompt alone. Needs
// `scripts/test-models speech`.

#include "Quomi/Quomi.h"

#include "AudioIO/AudioIO.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"
#include "Doubles/PublishedTexts.h"
#include "Doubles/SpokenSamples.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kvt;
using zindle::testing::plainWords;
using zindle::testing::spokenWords;
using zindle::testing::wordErrors;

namespace {

// Prompts that both languages have, one or two sentences each, about three to seven seconds long.
const QStringList prompts{
    QStringLiteral("vm-intro"),
    QStringLiteral("queue-periodic-announce"),
    QStringLiteral("confbridge-rest-list-vol-out"),
    QStringLiteral("confbridge-remove-last-in"),
    QStringLiteral("confbridge-pin-bad"),
    QStringLiteral("vm-forward-multiple"),
    QStringLiteral("agent-user"),
    QStringLiteral("queue-youarenext"),
    QStringLiteral("confbridge-rest-list-vol-in"),
    QStringLiteral("vm-saveoper"),
    QStringLiteral("confbridge-begin-glorious-a"),
    QStringLiteral("confbridge-dec-talk-vol-out"),
    QStringLiteral("confbridge-pin"),
    QStringLiteral("vm-newuser"),
    QStringLiteral("confbridge-inc-talk-vol-out"),
    QStringLiteral("confbridge-dec-talk-vol-in"),
    QStringLiteral("vm-toforward"),
    QStringLiteral("vm-rec-unv"),
    QStringLiteral("vm-mailboxfull"),
    QStringLiteral("confbridge-dec-list-vol-in"),
    QStringLiteral("agent-incorrect"),
    QStringLiteral("privacy-unident"),
    QStringLiteral("vm-invalid-password"),
    QStringLiteral("confbridge-lock-no-join"),
    QStringLiteral("vm-tempgreeting2"),
    QStringLiteral("confbridge-inc-talk-vol-in"),
    QStringLiteral("vm-rec-temp"),
    QStringLiteral("auth-incorrect"),
    QStringLiteral("dir-usingkeypad"),
    QStringLiteral("confbridge-inc-list-vol-in"),
    QStringLiteral("invalid"),
    QStringLiteral("pbx-invalid"),
    QStringLiteral("confbridge-only-participant"),
    QStringLiteral("privacy-prompt"),
    QStringLiteral("pbx-invalidpark"),
    QStringLiteral("vm-review-nonurgent"),
    QStringLiteral("vm-nobodyavail"),
    QStringLiteral("confbridge-inc-list-vol-out"),
    QStringLiteral("vm-tocallback"),
    QStringLiteral("vm-rec-busy"),
    QStringLiteral("vm-marked-nonurgent"),
};

// Forty prompts in a row of the Spanish list, some of them long enough to fill most of a window, of 767 words.
const QStringList spanishRun{
    QStringLiteral("confbridge-rest-talk-vol-out"),
    QStringLiteral("confbridge-unlocked"),
    QStringLiteral("confbridge-unmuted"),
    QStringLiteral("demo-abouttotry"),
    QStringLiteral("demo-congrats"),
    QStringLiteral("demo-echodone"),
    QStringLiteral("demo-echotest"),
    QStringLiteral("demo-enterkeywords"),
    QStringLiteral("demo-instruct"),
    QStringLiteral("demo-moreinfo"),
    QStringLiteral("demo-nogo"),
    QStringLiteral("demo-nomatch"),
    QStringLiteral("demo-thanks"),
    QStringLiteral("dir-firstlast"),
    QStringLiteral("dir-instr"),
    QStringLiteral("dir-intro-fn"),
    QStringLiteral("dir-intro"),
    QStringLiteral("dir-last"),
    QStringLiteral("dir-multi9"),
    QStringLiteral("dir-nomatch"),
    QStringLiteral("queue-youarenext"),
    QStringLiteral("screen-callee-options"),
    QStringLiteral("spy-misdn"),
    QStringLiteral("spy-usbradio"),
    QStringLiteral("ss-noservice"),
    QStringLiteral("transfer"),
    QStringLiteral("tt-allbusy"),
    QStringLiteral("tt-monkeysintro"),
    QStringLiteral("tt-somethingwrong"),
    QStringLiteral("tt-weasels"),
    QStringLiteral("vm-advopts"),
    QStringLiteral("vm-calldiffnum"),
    QStringLiteral("vm-changeto"),
    QStringLiteral("vm-delete"),
    QStringLiteral("vm-dialout"),
    QStringLiteral("vm-duration"),
    QStringLiteral("vm-enter-num-to-call"),
    QStringLiteral("vm-forward-multiple"),
    QStringLiteral("vm-forward"),
    QStringLiteral("vm-forwardoptions"),
};

// Half a second of silence before the speech, as the program hands the engine a recording.
constexpr std::size_t lead = 8000;
constexpr std::size_t pauseBetween = 16000;

struct Sentence
{
    std::vector<float> speech;
    QString said; // empty where no transcript is published: what the engine hears in the sentence alone stands in
};

// The published human recordings with their transcripts, and the declaration spoken by espeak-ng.
std::vector<Sentence> englishRecordings()
{
    std::vector<Sentence> sentences;
    for (const zindle::testing::PublishedRecording& recording : zindle::testing::librivoxRecordings())
        sentences.push_back({zindle::testing::readRecording(recording.path), recording.transcript});
    return sentences;
}

std::vector<Sentence> spokenSpanish()
{
    std::vector<Sentence> sentences;
    for (const QString& sentence : zindle::testing::spanishDeclaration())
        sentences.push_back({zindle::testing::spoken(sentence, QStringLiteral("es")), sentence});
    return sentences;
}

std::vector<Sentence> voicePrompts(const QString& language)
{
    std::vector<Sentence> sentences;
    for (const QString& prompt : prompts) {
        const QString path = zindle::testing::voicePromptFolder(language) + prompt + QStringLiteral(".wav");
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString() << ": scripts/setup --tests installs it";
        sentences.push_back({QFile::exists(path) ? AudioIO::decode(path, 16000) : Samples(), QString()});
    }
    return sentences;
}

} // namespace

// A window cut where speech goes on lost the words around the cut: the recogniser drops the start of a phrase that
// it hears from its middle. A window that held the start of another phrase at its end, or began right on a phrase's
// first sound, lost whole sentences or heard Spanish as English: over a third of the Spanish prompts' words.
TEST(LongRecording, SentencesJoinedWithPausesKeepTheirWordsAsWhenTranscribedAlone)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    Quomi engine(QDir(published).filePath(QStringLiteral("Models/models/kelvatra-labs/quomi")),
        ComputeUnits::cpuAndNeuralEngine);
    for (const auto& [language, sentences] : {std::pair{"English", englishRecordings()},
             std::pair{"Spanish", spokenSpanish()}, std::pair{"Mexican Spanish", voicePrompts(QStringLiteral("es"))},
             std::pair{"Canadian French", voicePrompts(QStringLiteral("fr"))}}) {
        qsizetype aloneErrors = 0;
        qsizetype said = 0;
        std::vector<float> joined(lead, 0.0f);
        QStringList everything;
        for (const Sentence& sentence : sentences) {
            std::vector<float> alone(lead, 0.0f);
            alone.insert(alone.end(), sentence.speech.begin(), sentence.speech.end());
            const QString heard = engine.transcribeSamples(alone, {}).text;
            const QString reference = sentence.said.isEmpty() ? heard : sentence.said;
            aloneErrors += wordErrors(spokenWords(heard), spokenWords(reference));
            said += spokenWords(reference).size();
            joined.insert(joined.end(), sentence.speech.begin(), sentence.speech.end());
            joined.insert(joined.end(), pauseBetween, 0.0f);
            everything.push_back(reference);
        }
        ASSERT_GT(joined.size(), 2 * 240000u) << "the recording spans several windows";
        const QString text = engine.transcribeSamples(joined, {}).text;
        const qsizetype joinedErrors = wordErrors(spokenWords(text), spokenWords(everything.join(u' ')));
        EXPECT_LE(100.0 * double(joinedErrors) / double(said), 100.0 * double(aloneErrors) / double(said) + 2.0)
            << language << ": " << joinedErrors << " errors joined, " << aloneErrors << " alone, of " << said
            << " words\n"
            << text.toStdString();
    }
}

// Windows that held several prompts dropped whole prompts and heard others as English: joined, these prompts made
// 158 errors against 97 alone. A second of silence between them, as a recording of separate utterances has, and no
// silence added to a prompt alone.
TEST(LongRecording, SpanishPromptsJoinedWithASecondOfSilenceMakeNoMoreErrorsThanAlone)
{
    QString published;
    ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
    Quomi engine(QDir(published).filePath(QStringLiteral("Models/models/kelvatra-labs/quomi")),
        ComputeUnits::cpuAndNeuralEngine);
    const QMap<QString, QString> transcripts = zindle::testing::spanishVoicePromptTranscripts();
    qsizetype aloneErrors = 0;
    qsizetype said = 0;
    std::vector<float> joined;
    QStringList everything;
    for (const QString& prompt : spanishRun) {
        const QString path = zindle::testing::voicePromptFolder(QStringLiteral("es")) + prompt + QStringLiteral(".wav");
        ASSERT_TRUE(QFile::exists(path) && transcripts.contains(prompt))
            << prompt.toStdString() << ": scripts/setup --tests installs the prompts and their transcripts";
        const Samples speech = AudioIO::decode(path, 16000);
        aloneErrors +=
            wordErrors(plainWords(engine.transcribeSamples(speech, {}).text), plainWords(transcripts[prompt]));
        said += plainWords(transcripts[prompt]).size();
        if (!joined.empty())
            joined.insert(joined.end(), pauseBetween, 0.0f);
        joined.insert(joined.end(), speech.begin(), speech.end());
        everything.push_back(transcripts[prompt]);
    }
    const QString text = engine.transcribeSamples(joined, {}).text;
    const qsizetype joinedErrors = wordErrors(plainWords(text), plainWords(everything.join(u' ')));
    EXPECT_LE(100.0 * double(joinedErrors) / double(said), 100.0 * double(aloneErrors) / double(said) + 2.0)
        << joinedErrors << " errors joined, " << aloneErrors << " alone, of " << said << " words\n"
        << text.toStdString();
}
