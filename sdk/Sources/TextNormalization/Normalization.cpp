/*
 * Folds compatibility variants of characters into one composed form through Qt.
 */
#include "TextNormalization/Normalization.h"

namespace kvt {

QString nfkc(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC);
}

} // namespace kvt
