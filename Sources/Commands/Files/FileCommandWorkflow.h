#pragma once
// The local grammar of spoken file requests of one shape: gather the newest N files, optionally of one kind, from
// Downloads, Documents or Desktop into the file dump ("add the last two files from Downloads to my file dump"). It
// accounts for every word or refuses: negations, other file actions, comparisons, unknown words, two folders, a
// missing destination or recency word, a count out of range and two file types all give no request. Pure functions
// over constant word lists; any thread.

#include "Commands/Files/FileWorkflowRequest.h"

#include <optional>

namespace zindle::FileCommandWorkflow {

// The request the text asks for, validated; nothing when the grammar cannot account for the text.
std::optional<FileWorkflowRequest> parse(QStringView transcript);

// Whether a text that parse() refused still reads as a request to gather files from one of the three folders, so
// that it goes to the cloud file planner instead of the device grammar.
bool requiresFileWorkflow(QStringView transcript);

} // namespace zindle::FileCommandWorkflow
