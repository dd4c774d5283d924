#pragma once
// The clipboard page: the last texts the user copied and the last dictations, newest first, each to copy again or to
// add to the scratchpad; the switch for picking up copied text, and clearing the list. The page keeps nothing of its
// own; cards are kept by entry id and updated in place. Main thread.

#include <QUuid>
#include <QWidget>

#include <map>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace zindle {

class NotesLibrary;
class BrandButton;
class ClampedLabel;

class ClipboardPage final : public QWidget
{
    Q_OBJECT
public:
    explicit ClipboardPage(NotesLibrary& library, QWidget* parent = nullptr);

    QCheckBox* rememberToggle() const { return remember_; }
    QLabel* storageLine() const { return storage_; }
    QLabel* emptyLine() const { return empty_; }
    BrandButton* clearButton() const { return clear_; }
    // The ids of the cards shown, in order.
    std::vector<QUuid> shownEntries() const;
    BrandButton* copyButton(const QUuid& id) const;
    BrandButton* scratchpadButton(const QUuid& id) const;
    ClampedLabel* entryText(const QUuid& id) const;

private:
    struct EntryCard
    {
        QWidget* card = nullptr;
        QLabel* source = nullptr;
        QLabel* time = nullptr;
        ClampedLabel* text = nullptr;
        BrandButton* copy = nullptr;
        BrandButton* scratchpad = nullptr;
    };

    EntryCard makeCard(const QUuid& id);
    void clearList();
    void refresh();

    NotesLibrary& library_;
    QCheckBox* remember_;
    QLabel* storage_;
    QVBoxLayout* cards_;
    QLabel* empty_;
    BrandButton* clear_;
    std::map<QUuid, EntryCard> shown_;
};

} // namespace zindle
