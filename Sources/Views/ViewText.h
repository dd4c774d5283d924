#pragma once
// The small pieces of text every page of the window is made of: labels of outside text that never turn into markup
// and follow the appearance, the shortcut's name, a note's date, and titles safe to put on buttons and in menus.
// Main thread.

#include "Core/DictationShortcut.h"
#include "Kit/BrandTheme.h"
#include "Kit/Controls.h"

#include <QDateTime>
#include <QLabel>

#include <cstdint>
#include <optional>

namespace zindle {

// Colours `widget`'s text (and window text) with `colour` now and whenever the appearance changes.
void tint(QWidget* widget, BrandColor colour, double opacity = 1);

// The window's palette on `widget` and everything inside it that sets none of its own: ink text, surface fields,
// the accent for selections; it follows the appearance.
void applyWindowPalette(QWidget* widget);

// A plain-text label in the interface font, coloured `colour`.
QLabel* textLabel(const QString& text, double size, QFont::Weight weight = QFont::Normal,
    BrandColor colour = BrandTheme::ink, QWidget* parent = nullptr);
// The same, wrapping at the width it is given.
QLabel* paragraph(const QString& text, double size, QFont::Weight weight = QFont::Normal,
    BrandColor colour = BrandTheme::muted, QWidget* parent = nullptr);

// "Alt", "Alt + Space", "Ctrl + Alt + Space", "Right Ctrl".
QString shortcutLabel(DictationShortcut shortcut);

// The date as month, day, hour and minute in the user's locale ("Mar 4, 9:05 AM").
QString noteDateText(const QDateTime& date);
// The time of day alone, in the user's locale ("9:05 AM").
QString timeText(const QDateTime& date);
// The day alone, abbreviated, in the user's locale ("Mar 4, 2026").
QString dayText(const QDateTime& date);

// A total with the user's locale's digit grouping ("12,345").
QString groupedNumber(qint64 value);

// "Version 0.1": the program's version as the sidebar and the updates card both show it, a last ".0" left out.
QString versionLine();

// "approximately 3.63 GB download": decimal gigabytes, as a download's size is usually told, in locale-free digits.
QString downloadSize(std::int64_t bytes);

// The line under the local models' title: what is still to download and its size ("Cleanup model · approximately
// 1.12 GB download" when only that is missing), or the pack's name alone once nothing is left or nobody can tell.
QString packDownloadLine(bool speechMissing, bool cleanupMissing, std::optional<std::int64_t> bytesLeft);

// `&` doubled, so that a button or menu shows it and takes no mnemonic from it; tabs and line breaks flattened.
QString menuTitle(const QString& text);

} // namespace zindle

namespace zindle {

// A symbol that follows the appearance; `setThemedSymbol` changes its name or colour later.
SymbolView* themedSymbol(
    const QString& name, double size, BrandColor colour, double opacity = 1, const QString& description = {});
void setThemedSymbol(SymbolView* view, const QString& name, BrandColor colour, double opacity = 1);

} // namespace zindle

#include <QTextEdit>

#include <map>

namespace zindle {

// Outside text shown whole and selectable: plain, wrapped at word boundaries or, for a run without spaces, anywhere,
// and as tall as its lines. Main thread.
class SelectableText final : public QTextEdit
{
    Q_OBJECT
public:
    SelectableText(double size, BrandColor colour, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    mutable std::map<int, int> measured_;
    QString text_;
};

} // namespace zindle

namespace zindle {

// The order a file manager gives names: case ignored, runs of digits by their value, in the user's locale.
bool ordersBeforeAsNames(const QString& left, const QString& right);

} // namespace zindle
