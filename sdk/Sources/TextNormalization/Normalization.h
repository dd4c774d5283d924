#pragma once
// Unicode normalization of the SDK's texts. Pure, any thread.

#include <QString>

namespace kvt {

// Normalization Form KC (Unicode Standard Annex #15): compatibility decomposition, then canonical composition.
QString nfkc(const QString& text);

} // namespace kvt
