/*
 * Runs the fetch script, blocks until it ends, and keeps the path or the failure per kind, so a
 * failed fetch is not tried again in the same process.
 */
#include "Doubles/PublishedModels.h"

#include <QMap>
#include <QProcess>

namespace zindle::testing {

QString publishedModel(const QString& kind, QString* whyMissing)
{
    // Each test program asks once for each kind; the script itself reuses what an earlier run fetched.
    static QMap<QString, std::pair<QString, QString>> answers;
    if (!answers.contains(kind)) {
        QProcess script;
        script.start(qEnvironmentVariable("ZINDLE_SOURCE_DIR") + QStringLiteral("/scripts/test-models"), {kind});
        // At most 15 minutes; false also when the script could not start.
        const bool ended = script.waitForFinished(15 * 60 * 1000);
        const QString path = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        // All of standard output is taken as the path, so the script must print its messages to
        // standard error.
        if (ended && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0 && !path.isEmpty())
            answers[kind] = {path, QString()};
        else
            answers[kind] = {QString(),
                QStringLiteral("The %1 test model could not be fetched: %2")
                    .arg(kind,
                        script.errorString() + QLatin1Char(' ') +
                            QString::fromUtf8(script.readAllStandardError()).trimmed())};
    }
    const auto& [path, reason] = answers[kind];
    if (whyMissing)
        *whyMissing = reason;
    return path;
}

} // namespace zindle::testing
