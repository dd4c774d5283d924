#pragma once
// Numbers in sentences, files and wire formats, which never take the user's locale: a dot for the decimal point and
// no grouping. Any thread.

#include <QString>

#include <optional>

namespace zindle {

// "%.Nf": `decimals` digits after the point, rounded half away from zero.
QString formatFixed(double value, int decimals);
// The shortest text that reads back as the same double ("0.1", "2", "1e+21").
QString formatShortest(double value);

// A whole decimal number, optionally signed ("+" or "-"), with nothing else around it.
std::optional<qint64> parseInteger(QStringView text);
// A decimal number with an optional sign, fraction and exponent; not "nan" or "inf".
std::optional<double> parseDecimal(QStringView text);

// Half away from zero, as the user sees 2.5 become 3.
qint64 roundHalfAwayFromZero(double value);

} // namespace zindle
