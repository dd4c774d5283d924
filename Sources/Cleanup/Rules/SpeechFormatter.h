#pragma once
// The rule-based formatter: the microphone test phrase, a spoken "so, yeah" opening, spoken corrections, numbers,
// addresses, layout commands and spoken lists, all without a language model. Pure functions; any thread.

#include <QString>

namespace zindle {

struct PreparedDictation
{
    QString text;
    // The rules produced a finished result that needs no model cleanup: the test phrase or a spoken list.
    bool complete = false;
    bool operator==(const PreparedDictation&) const = default;
};

namespace SpeechFormatter {

struct Switches
{
    bool backtrack = false;
    bool lists = false;
};

PreparedDictation prepare(QStringView text, Switches switches);

} // namespace SpeechFormatter

} // namespace zindle
