#pragma once
// Prepares and checks the cloud resolution of a device command: the transcript before anything leaves the
// computer, the closed list of candidates the assistant may choose from (narrowed to what the words make
// plausible, with volume levels, installed apps and websites taken from the words themselves), and the
// probabilities in its answer. The descriptions go only to the backend. Pure; any thread.

#include "Commands/Cloud/VeraZoduCommandClient.h"

#include <set>

namespace zindle::VeraZoduCommandRouter {

// The trimmed text; throws VeraZoduCommandError::invalidTranscript.
QString validatedTranscript(const QString& transcript);
// The candidates for the validated text, "none" always last.
std::vector<VeraZoduCommandCandidate> makeCandidates(const QString& transcript, const QStringList& applicationNames);
// Throws malformedResponse when the probabilities break a rule.
void validateProbabilities(const std::map<QString, double>& probabilities, const QString& selectedChoice,
    const std::vector<VeraZoduCommandCandidate>& candidates);

std::vector<int> volumeCandidates(const QString& transcript);
std::vector<QUrl> websiteCandidates(const QString& transcript);
QStringList spokenApplicationCandidates(const QStringList& names, const QString& transcript);
QStringList normalizedTokens(const QString& text);
// The fixed and folder ids that may be offered, or nothing for no restriction.
std::optional<std::set<QString>> candidateScope(const QString& transcript, const QStringList& applicationNames,
    const std::vector<VeraZoduCommandCandidate>& staticCandidates);

} // namespace zindle::VeraZoduCommandRouter
