#pragma once
// Text offsets as each toolkit counts them, converted to and from the UTF-16 units that the rest of the app uses.
// GTK, Chromium and VTE count code points; Qt counts UTF-16 units; Firefox counts UTF-16 units too, but pads each
// character outside the basic plane with a U+FEFF so that its code points line up. Edits take a length that GTK
// counts in UTF-8 bytes and Qt in UTF-16 units. Pure functions; any thread.

#include <QString>

namespace zindle {

enum class ToolkitUnits {
    codePoints,
    // Code points for the caret and the text, but a selection's ends as if UTF-16 offsets had been turned into
    // code points twice: each character outside the basic plane before an end lowers it by one more (Chromium).
    codePointsWithShiftedSelection,
    utf16,
    paddedUtf16,
};

struct ToolkitText
{
    ToolkitUnits units = ToolkitUnits::codePoints;
    QString raw; // the text as the toolkit gave it

    // The text as the user sees it.
    QString visible() const;
    qsizetype toUtf16(int toolkitOffset) const;
    int fromUtf16(qsizetype utf16Offset) const;
    // An end of the selection as the toolkit reported it, in UTF-16 units.
    qsizetype selectionEndToUtf16(int toolkitOffset) const;
};

ToolkitUnits unitsOfToolkit(const QString& toolkitName);
// The length argument of an insertion of `text`, in the toolkit's own count.
int insertionLength(const QString& toolkitName, const QString& text);

} // namespace zindle
