/*
 * Finds speech recordings and transcripts installed on the system, decodes the audio to samples
 * and scores recognised text against what was said. Both texts should go through the same word
 * splitter, spokenWords() or plainWords(), before wordErrors() compares them. Files that cannot be
 * read give empty results rather than errors.
 */
#include "Doubles/PublishedRecordings.h"

#include <QFile>
#include <QProcess>

#include <cstring>

namespace zindle::testing {

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString librivoxFolder()
{
    return QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
}

std::vector<PublishedRecording> librivoxRecordings()
{
    // Each line: "<s> words </s> (name)".
    std::vector<PublishedRecording> list;
    const QString listing = QString::fromUtf8(contents(librivoxFolder() + QStringLiteral("transcription")));
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // In "<s> he was ill </s> (x)" close is 14: the words are the 10 characters from 4, and
        // the name starts 7 past close, without its last bracket.
        const qsizetype close = line.indexOf(QStringLiteral(" </s> ("));
        if (!line.startsWith(QStringLiteral("<s> ")) || close < 0 || !line.endsWith(QLatin1Char(')')))
            continue;
        list.push_back(
            {librivoxFolder() + line.mid(close + 7).chopped(1) + QStringLiteral(".wav"), line.mid(4, close - 4)});
    }
    return list;
}

QString librivoxRecording(int number)
{
    // Pads to four digits: 870 becomes "0870".
    return librivoxFolder() +
        QStringLiteral("sense_and_sensibility_01_austen_64kb-%1.wav").arg(number, 4, 10, QChar(u'0'));
}

QString voicePromptFolder(const QString& language)
{
    const QString speaker =
        language == QStringLiteral("es") ? QStringLiteral("es_MX_f_Allison") : QStringLiteral("fr_CA_f_June");
    return QStringLiteral("/usr/share/asterisk/sounds/%1/").arg(speaker);
}

QMap<QString, QString> spanishVoicePromptTranscripts()
{
    // Each line: "name: words"; a comment starts with ";", and a sound that is not speech is named in brackets.
    QProcess unzip;
    unzip.start(QStringLiteral("gzip"),
        {QStringLiteral("-dc"), QStringLiteral("/usr/share/doc/asterisk-core-sounds-es/core-sounds-es.txt.gz")});
    unzip.waitForFinished();
    QMap<QString, QString> transcripts;
    for (const QString& line : QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // The first colon splits the line, so the words may contain more. Blank lines have none
        // and drop out.
        if (colon > 0 && !line.startsWith(QLatin1Char(';')) && !line.contains(QLatin1Char('[')))
            transcripts.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return transcripts;
}

// Walks the chunks until "data". The format chunk is not read, so the file must hold 16-bit
// samples; channels are not separated.
std::vector<float> readRecording(const QString& path)
{
    const QByteArray file = contents(path);
    qsizetype at = 12; // after "RIFF", the size and "WAVE"
    while (at + 8 <= file.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, file.constData() + at + 4, 4);
        if (file.mid(at, 4) == "data") {
            // A size that claims more than the file holds is cut to what is there.
            std::vector<float> samples(std::size_t(std::min<qsizetype>(size, file.size() - at - 8) / 2));
            for (std::size_t i = 0; i < samples.size(); ++i) {
                std::int16_t sample = 0;
                std::memcpy(&sample, file.constData() + at + 8 + 2 * qsizetype(i), 2);
                // Maps to -1 up to just below 1: 16384 becomes 0.5.
                samples[i] = float(sample) / 32768.0f;
            }
            return samples;
        }
        // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14.
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return {};
}

QStringList spokenWords(const QString& text)
{
    QString letters;
    // Digits and punctuation become spaces, so "Mr. Dashwood's" gives "mister" and "dashwood's".
    for (const QChar c : text.toLower())
        letters.append(c.isLetter() || c == u'\'' ? c : u' ');
    QStringList words = letters.split(u' ', Qt::SkipEmptyParts);
    for (QString& word : words) {
        if (word == u"mr")
            word = QStringLiteral("mister");
    }
    return words;
}

QStringList plainWords(const QString& text)
{
    QString plain;
    // Decomposition splits an accented letter into base and mark. The mark must go before
    // spokenWords(), which would turn it into a space and break "árbol" in two.
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            plain.append(c);
    }
    return spokenWords(plain);
}

qsizetype wordErrors(const QStringList& heard, const QStringList& said)
{
    // Word edit distance in one row: row[j] compares the words heard so far with the first j said.
    // Hearing "a c" for "a b c" ends the row at 3, then 2, then 1.
    std::vector<qsizetype> row(std::size_t(said.size() + 1));
    for (qsizetype j = 0; j <= said.size(); ++j)
        row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= heard.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= said.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            row[std::size_t(j)] =
                std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (heard[i - 1] == said[j - 1] ? 0 : 1)});
            // Saves the previous row's value, already overwritten, for the next column's match or
            // substitution.
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace zindle::testing
