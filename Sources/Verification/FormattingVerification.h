#pragma once
// The formatting self-test: fourteen fixed dictations through the text steps of a local dictation (sanitising, the
// rules, the local cleanup model, the meaning check), each judged on words that must and must not appear, and two
// on an exact form. No microphone, recogniser or cloud service takes part. Main thread; the model works on its own.

#include "Support/Async/Task.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zindle {

namespace FormattingVerification {

struct Case
{
    QString name;
    QString input;
    QStringList required; // substrings of the lower-cased output
    QStringList forbidden;
};

const std::vector<Case>& cases();

// The verdict on one case's output, the two exact forms included.
bool judge(const Case& check, const QString& output);

// The opening of a dictation's local prompt for British English with corrections and lists on and no vocabulary,
// up to its closing vocabulary tag: no tone and no destination.
QString localPromptOpening();

// 0 when every case passed and the report was written, else 1. Never throws.
Task<int> run(QString output);

} // namespace FormattingVerification

} // namespace zindle
