#pragma once
// The stored text of an enumeration ("local", "optionSpace") and the list of its cases, from one table per type.
// Reading is exact: letter case counts and nothing is trimmed, so a stored value names a case or none. Any thread.
//
// A type opts in with a specialisation of RawValues holding `cases`, an array of {case, text} in declaration order:
//     template <> struct RawValues<ProcessingMode> { static constexpr std::array cases{...}; };

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace zindle {

template <class Enum>
struct RawValues;

template <class Enum>
QString rawValue(Enum value)
{
    for (const auto& [candidate, text] : RawValues<Enum>::cases) {
        if (candidate == value)
            return QString::fromUtf16(text);
    }
    return {};
}

template <class Enum>
std::optional<Enum> fromRawValue(QStringView text)
{
    for (const auto& [candidate, raw] : RawValues<Enum>::cases) {
        if (text == QStringView(raw))
            return candidate;
    }
    return std::nullopt;
}

// Every case, in declaration order (the order pickers list them in).
template <class Enum>
constexpr auto allCases()
{
    constexpr auto& cases = RawValues<Enum>::cases;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Enum, sizeof...(I)>{cases[I].first...};
    }(std::make_index_sequence<cases.size()>{});
}

} // namespace zindle
