#pragma once
// The clipboard popup under the strip's clipboard button: the three newest entries of the clipboard history, each a
// row that inserts it into the focused field and a button that copies it, with buttons that open the Clipboard and
// Scratchpad pages. ClipboardRow is one entry's row. Main thread.

#include "Core/ClipboardEntry.h"
#include "Hub/HubServices.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;

namespace zindle {

class NotchIcon;

class ClipboardRow : public QAbstractButton
{
    Q_OBJECT
public:
    ClipboardRow();

    std::optional<ClipboardEntry> entry;
    std::function<void(const ClipboardEntry&)> perform;
    void invoke();

protected:
    void paintEvent(QPaintEvent*) override;
};

class NativeNotchClipboard : public QWidget
{
    Q_OBJECT
public:
    NativeNotchClipboard(HubSubjects subjects, const HubServices& services);

    void refresh();

    ClipboardRow* row(int i) const { return rows_[size_t(i)]; }
    NotchIcon* copyButton(int i) const { return copies_[size_t(i)]; }
    QLabel* emptyText() const { return empty_; }
    QLabel* footer() const { return footer_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void openSection(const QString& section);
    void copyEntry(int i);

    HubSubjects subjects_;
    const HubServices& services_;
    std::array<ClipboardRow*, 3> rows_{};
    std::array<NotchIcon*, 3> copies_{};
    QLabel* empty_;
    QLabel* footer_;
};

} // namespace zindle
