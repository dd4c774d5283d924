/*
 * Writes comparison trials as plain text. text() joins the trials, and trialText() writes one
 * trial's heading line followed by a block for each output. Both number formatters use to_chars,
 * so the decimal point does not change with the user's locale.
 */
#include "Comparison/ComparisonTrial.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zindle::ComparisonExport {
namespace {

QString outputBlock(const ComparisonOutput& output, std::size_t index)
{
    const QString first = output.firstTranscriptSeconds ? seconds(*output.firstTranscriptSeconds) + u's' : u"n/a"_s;
    return label(index) + u" — "_s + output.model + u"\nFinal: "_s + output.text + u"\nRaw: "_s + output.raw +
        u"\nSpeech: "_s + seconds(output.speechSeconds) + u"s; cleanup: "_s + seconds(output.cleanupSeconds) +
        u"s; load: "_s + seconds(output.loadSeconds) + u"s; first transcript text: "_s + first +
        u"; early cleanup reused: "_s + (output.earlyCleanupReused ? u"true"_s : u"false"_s) + u"; warning: "_s +
        output.fallback.value_or(u"none"_s) + u'\n';
}

} // namespace

// 65 is the code of A: index 0 gives A and 25 gives Z, the last position that gets a letter.
QString label(std::size_t index)
{
    return QString(QChar(char16_t(65 + index)));
}

QString decimals(double value, int places)
{
    // The largest double has 309 digits before the point, so the buffer has room for a sign, the
    // point and up to 89 places.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

QString seconds(double value)
{
    // The fixed form never needs an exponent, so a tiny time reads 0.0005 rather than 5e-04.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // to_chars writes the shortest digits that read back as the same value, so 2 comes out as "2"
    // and gets its ".0" here; infinity and NaN stay as they are.
    if (std::isfinite(value) && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}

QString trialText(const ComparisonTrial& trial)
{
    // The conversion to UTC is what makes the fixed +0000 true.
    const QString date = trial.date.toTimeZone(QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm:ss"_s) + u" +0000"_s;
    QString text =
        date + u" · "_s + decimals(trial.seconds, 1) + u"s · vote: "_s + trial.choice.value_or(u"not rated"_s) + u'\n';
    QStringList blocks;
    for (std::size_t index = 0; index < trial.outputs.size(); ++index)
        blocks << outputBlock(trial.outputs[index], index);
    // Each block already ends in a line break, so the join leaves an empty line between blocks.
    return text + blocks.join(u'\n');
}

QString text(const std::vector<ComparisonTrial>& trials)
{
    QStringList texts;
    for (const ComparisonTrial& trial : trials)
        texts << trialText(trial);
    return texts.join(u"\n---\n"_s);
}

} // namespace zindle::ComparisonExport
