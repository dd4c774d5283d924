#pragma once
// The planner that answers without a network call: it recognises a few spoken goal shapes (turn a switch on or
// off, a key, scroll, click, type into a named or the focused field, click and type, search) and finds their target
// in the snapshot. Any other goal, or a target it cannot find for certain, has no plan, and the cloud planner takes
// the question. Pure; any thread. The pattern helpers are shared with the cloud planner, which reads the literal
// of a goal the same way.

#include "Commands/AppControl/AppCommandModel.h"

namespace zindle::AppCommandLocalPlanner {

// The next step, `complete`, or nothing.
std::optional<AppCommandPlan> plan(const AppCommandPlannerInput& input);

// The groups of the first match that took part in it, in order; nothing without a match.
std::optional<QStringList> captures(const QString& pattern, const QString& text);
// The text to type from a captured phrase: a quoted literal as it stands, else the trimmed phrase unless it chains
// a further action ("hello and send").
std::optional<QString> safeLiteral(const QString& phrase);

struct ClickTypeParts
{
    QString query;
    QString text;
};
std::optional<ClickTypeParts> clickAndTypeParts(const QString& goal);
std::optional<ClickTypeParts> typeParts(const QString& goal);
std::optional<QString> focusedTypeLiteral(const QString& goal);

} // namespace zindle::AppCommandLocalPlanner
