#pragma once
// One row of a text rule's table: what was said and what the rule must write, named by its input when it fails.

#include <QString>

#include <ostream>

namespace zindle {

struct TextCase
{
    QString input;
    QString expected;
};

inline void PrintTo(const TextCase& value, std::ostream* out)
{
    *out << value.input.toStdString();
}

} // namespace zindle
