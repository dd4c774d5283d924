#pragma once
// The check that every model cleanup passes before it is used: it compares what carries meaning (negations,
// uncertainty, links, measurements, numbers, content words, list items, length) between the rule-formatted text and
// the model's result, and says in one sentence what the result changed. Pure; any thread.

#include <QString>

#include <optional>

namespace zindle::CleanupPolicy {

// Nothing when `candidate` may replace `raw`, else the sentence that says why not.
std::optional<QString> rejection(QStringView raw, QStringView candidate);

} // namespace zindle::CleanupPolicy
