#pragma once
// Human speech for the tests labelled Models: the five librivox recordings of Debian's pocketsphinx-testdata (16 kHz,
// 16-bit mono WAV) with the transcripts the package lists, the voice prompts of a telephone exchange that Debian's
// asterisk-core-sounds-es-wav and -fr-wav hold (8 kHz) with the transcripts of the Spanish ones that
// asterisk-core-sounds-es lists, and the word errors of a recogniser's text against one. Any thread.

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace zindle::testing {

struct PublishedRecording
{
    QString path; // the WAV file
    QString transcript; // lower-case words, as the package writes them
};

// The folder of the recordings, with a trailing "/".
QString librivoxFolder();
// The recordings in the order of the package's transcription list.
std::vector<PublishedRecording> librivoxRecordings();
// The path of one recording by its number in the book's chapter: 870, 880, 890, 920 or 930.
QString librivoxRecording(int number);

// The folder of the Mexican Spanish ("es") or Canadian French ("fr") voice prompts, with a trailing "/"; each
// prompt is a WAV file of one or two sentences, named for its use ("vm-intro.wav").
QString voicePromptFolder(const QString& language);

// The published transcript of each Mexican Spanish voice prompt, by the prompt's name ("vm-intro"). Its words are
// mostly written without their accents: compare them as plainWords.
QMap<QString, QString> spanishVoicePromptTranscripts();

// The samples of a 16-bit PCM mono WAV file, scaled to -1...1; empty when the file has no data chunk.
std::vector<float> readRecording(const QString& path);

// The words of a text as the transcripts write them: lower case, without punctuation, a hyphen parting words, and
// "Mr." as "mister".
QStringList spokenWords(const QString& text);
// The spoken words of a text without their accents.
QStringList plainWords(const QString& text);
// Word errors: the edit distance between the words heard and the words said.
qsizetype wordErrors(const QStringList& heard, const QStringList& said);

} // namespace zindle::testing
