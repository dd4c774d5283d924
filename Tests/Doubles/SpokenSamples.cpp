/*
 * Runs espeak-ng and sox in a bash pipeline and reads the raw floats it prints as samples; both
 * kinds of sound share one output format.
 */
#include "Doubles/SpokenSamples.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

namespace zindle::testing {

namespace {

const QString rawOutput = QStringLiteral("-t raw -r 16000 -c 1 -e floating-point -b 32 -");

} // namespace

std::vector<float> samplesFrom(const QString& pipeline)
{
    // With pipefail a failing espeak-ng fails the whole pipeline; otherwise the exit code would be
    // that of sox alone.
    QProcess shell;
    shell.start(
        QStringLiteral("bash"), {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"), pipeline});
    EXPECT_TRUE(shell.waitForFinished(60'000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    const QByteArray bytes = shell.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> spoken(const QString& text, const QString& voice)
{
    QString quoted = text;
    // A single quote cannot stand inside a single-quoted shell string, so each one closes it, adds
    // an escaped quote and reopens it: c'est becomes c'\''est.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return samplesFrom(QStringLiteral("espeak-ng -v %1 --stdout '%2' | sox -t wav - %3").arg(voice, quoted, rawOutput));
}

std::vector<float> synthesized(const QString& sound)
{
    return samplesFrom(QStringLiteral("sox -n %1 synth %2").arg(rawOutput, sound));
}

} // namespace zindle::testing
