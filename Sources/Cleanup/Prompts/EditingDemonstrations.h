#pragma once
// Example conversation turns for the on-device model: rough transcripts and the messages a careful editor makes of
// them, chosen to match the dictation's switches. Pure; any thread.

#include <QString>

#include <vector>

namespace zindle::EditingDemonstrations {

struct Pair
{
    QString rough;
    QString edited;
};

struct Message
{
    enum class Role { user, assistant };
    Role role = Role::user;
    QString text;
    bool operator==(const Message&) const = default;
};

// The fourteen examples; 0 to 3 resolve self-corrections and 8 and 10 make lists.
const std::vector<Pair>& pairs();
// The user turn that hands the model a transcript, for the examples and for the real request.
QString transcriptTurn(QStringView transcript);
std::vector<Message> messages(bool backtrack, bool lists);

} // namespace zindle::EditingDemonstrations
