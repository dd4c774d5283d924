/*
 * Converts offsets by walking `raw` from its start, unless the toolkit counts UTF-16 units, in
 * which case the number passes through. The toolkit's name picks the units, and the units pick the
 * branch in each conversion. Offsets refer to `raw`, padding included, not to the string that
 * visible() builds.
 */
#include "Linux/AtSpi/ToolkitText.h"

namespace zindle {
namespace {

constexpr char16_t padding = 0xFEFF;

// Code points of `text` up to UTF-16 unit `units`.
int codePointsBefore(const QString& text, qsizetype units)
{
    // A surrogate pair counts at its high half. For "a", a pair and "b", 3 units give 2 code
    // points, and so do 2 units, which end inside the pair.
    int count = 0;
    for (qsizetype index = 0; index < units && index < text.size(); ++index) {
        if (!text.at(index).isLowSurrogate())
            ++count;
    }
    return count;
}

qsizetype unitsBeforeCodePoint(const QString& text, int codePoints)
{
    qsizetype index = 0;
    // An offset past the end stops at the text's size, and a negative one gives 0. A high
    // surrogate that ends the text counts as one unit, which keeps the index within the text.
    for (int seen = 0; index < text.size() && seen < codePoints; ++seen)
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
    return index;
}

bool isPadding(const QString& text, qsizetype index)
{
    // A U+FEFF anywhere but after a low surrogate belongs to the text itself and stays.
    return text.at(index) == QChar(padding) && index > 0 && text.at(index - 1).isLowSurrogate();
}

} // namespace

QString ToolkitText::visible() const
{
    if (units != ToolkitUnits::paddedUtf16)
        return raw;
    QString text;
    text.reserve(raw.size());
    for (qsizetype index = 0; index < raw.size(); ++index) {
        if (!isPadding(raw, index))
            text += raw.at(index);
    }
    return text;
}

qsizetype ToolkitText::toUtf16(int toolkitOffset) const
{
    switch (units) {
    case ToolkitUnits::utf16:
    case ToolkitUnits::paddedUtf16: // a padded character takes two offsets, like its two UTF-16 units
        return toolkitOffset;
    case ToolkitUnits::codePoints:
    case ToolkitUnits::codePointsWithShiftedSelection:
        return unitsBeforeCodePoint(raw, toolkitOffset);
    }
    return toolkitOffset;
}

qsizetype ToolkitText::selectionEndToUtf16(int toolkitOffset) const
{
    // Take a pair followed by "ab", with the end after "a": UTF-16 offset 3, code point 2,
    // reported as 1. The inner step turns 1 into 2, and toUtf16(2) gives 3.
    if (units != ToolkitUnits::codePointsWithShiftedSelection)
        return toUtf16(toolkitOffset);
    // Undoing the second conversion gives the code point; its UTF-16 offset is the answer.
    return toUtf16(int(unitsBeforeCodePoint(raw, toolkitOffset)));
}

int ToolkitText::fromUtf16(qsizetype utf16Offset) const
{
    switch (units) {
    case ToolkitUnits::utf16:
    case ToolkitUnits::paddedUtf16:
        return int(utf16Offset);
    case ToolkitUnits::codePoints:
    case ToolkitUnits::codePointsWithShiftedSelection:
        return codePointsBefore(raw, utf16Offset);
    }
    return int(utf16Offset);
}

ToolkitUnits unitsOfToolkit(const QString& toolkitName)
{
    if (toolkitName.compare(QStringLiteral("Qt"), Qt::CaseInsensitive) == 0)
        return ToolkitUnits::utf16;
    if (toolkitName.compare(QStringLiteral("Gecko"), Qt::CaseInsensitive) == 0)
        return ToolkitUnits::paddedUtf16;
    if (toolkitName.compare(QStringLiteral("Chromium"), Qt::CaseInsensitive) == 0)
        return ToolkitUnits::codePointsWithShiftedSelection;
    // Any other name, an empty one included, counts in code points.
    return ToolkitUnits::codePoints;
}

int insertionLength(const QString& toolkitName, const QString& text)
{
    // A character outside the basic plane is 4 here, its UTF-8 bytes, and 2 in the UTF-16 count
    // below.
    if (const ToolkitUnits units = unitsOfToolkit(toolkitName);
        units == ToolkitUnits::codePoints || units == ToolkitUnits::codePointsWithShiftedSelection)
        return int(text.toUtf8().size());
    return int(text.size());
}

} // namespace zindle
