#pragma once
// The two spoken edits of a selection that are safe to apply without a language model: a new time for the one time
// in the selection ("make that 4"), and a word-for-word replacement ("replace Tuesday with Wednesday"). Anything
// else is left to the cloud editor. Pure functions; any thread.

#include <QString>

#include <variant>

namespace zindle::SelectionEdit {

struct Edited
{
    QString text; // the whole new text for the selection
    bool operator==(const Edited&) const = default;
};
// The instruction does not start like an edit command.
struct NotEdit
{
    bool operator==(const NotEdit&) const = default;
};
// It is an edit command, but the rules cannot apply it safely.
struct Unresolved
{
    bool operator==(const Unresolved&) const = default;
};

using Result = std::variant<Edited, NotEdit, Unresolved>;

Result resolve(QStringView selection, QStringView instruction);

} // namespace zindle::SelectionEdit
