#pragma once
// Spoken quantities up to ninety-nine with a unit ("twenty five percent", "three point five gigs") written as digits
// with the unit's usual form, and spoken decimals ("three point one four") as digits. Larger spoken numbers stay as
// words for model cleanup. Wording inside quotation marks is left as spoken. Pure functions; any thread.

#include <QString>

namespace zindle::SpokenNumbers {

QString format(QStringView text);

} // namespace zindle::SpokenNumbers
