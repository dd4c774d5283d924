#include "Support/Text/Numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace zindle {
namespace {

constexpr int mostDecimals = 40;
// Above 2^53 a double has no fraction, so it cannot lie halfway between two numbers.
constexpr double largestExactInteger = 9007199254740992.0;

// The ASCII form of `text`, or nothing if it holds anything that no number can.
std::optional<std::string> numberCharacters(QStringView text)
{
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const bool allowed = (unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'-' || unit == u'.' ||
            unit == u'e' || unit == u'E';
        if (!allowed)
            return std::nullopt;
        ascii += char(unit);
    }
    return ascii;
}

// from_chars refuses a leading "+", which people and some services write.
const char* skipPlus(const std::string& number)
{
    const char* begin = number.data();
    if (number.size() > 1 && number[0] == '+' && number[1] != '-' && number[1] != '+')
        ++begin;
    return begin;
}

QString fixed(double value, int decimals)
{
    std::array<char, 400> buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// Whether `value` lies exactly halfway between two numbers of `decimals` digits. Such a value has exactly one digit
// more, a 5; twenty more digits are far finer than the spacing of doubles there, so nothing else prints that way.
bool isExactTie(double value, int decimals)
{
    const QString digits = fixed(value, decimals + 20);
    const qsizetype tieDigit = digits.size() - 20;
    return digits[tieDigit] == u'5' && digits.sliced(tieDigit + 1).count(u'0') == 19;
}

} // namespace

QString formatFixed(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, mostDecimals);
    // to_chars rounds an exact tie to even; the next double away from zero rounds it away instead.
    if (std::fabs(value) < largestExactInteger && isExactTie(value, decimals))
        value = std::nextafter(value, std::copysign(std::numeric_limits<double>::infinity(), value));
    return fixed(value, decimals);
}

QString formatShortest(double value)
{
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

std::optional<qint64> parseInteger(QStringView text)
{
    const auto number = numberCharacters(text);
    if (!number || number->empty())
        return std::nullopt;
    const char* begin = skipPlus(*number);
    const char* end = number->data() + number->size();
    qint64 value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(QStringView text)
{
    const auto number = numberCharacters(text);
    if (!number || number->empty())
        return std::nullopt;
    const char* begin = skipPlus(*number);
    const char* end = number->data() + number->size();
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

qint64 roundHalfAwayFromZero(double value)
{
    return std::llround(value);
}

} // namespace zindle
