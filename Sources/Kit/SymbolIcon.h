#pragma once
// Symbols by the names the interface uses ("mic.fill", "doc.on.doc"), drawn from the icon set that the build
// compiles in through the one table in SymbolIcon.cpp. A symbol is tinted as a whole in the given colour. Main thread.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zindle {

// Whether the table has the symbol.
bool hasSymbol(const QString& name);
// The symbol `size` logical pixels square at `devicePixelRatio`, in `colour`; an empty pixmap for an unknown name.
QPixmap symbolPixmap(const QString& name, double size, const QColor& colour, double devicePixelRatio = 2);
// The same as an icon, sharp at any scale.
QIcon symbolIcon(const QString& name, double size, const QColor& colour);

} // namespace zindle
