#pragma once
// Published texts for the tests labelled Models to have spoken (Doubles/SpokenSamples). Any thread.

#include <QStringList>

namespace zindle::testing {

// The opening articles of the Universal Declaration of Human Rights in Spanish, a sentence each, as the United
// Nations publish them.
QStringList spanishDeclaration();

} // namespace zindle::testing
