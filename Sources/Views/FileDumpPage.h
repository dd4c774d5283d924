#pragma once
// The file dump page: every entry of the file dump in a card, pinned first and then newest, with open, copy, pin,
// show in the file manager and remove; the copied files can be added, and the store's last sentence shows below.
// Expired entries go as soon as the page comes on screen, and the time left counts down while it is shown.
// Main thread.

#include <QUuid>
#include <QWidget>

#include <map>

class QAction;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace zindle {

class BrandButton;
class FileDumpStore;
class SelectableText;
struct WindowState;

class FileDumpPage final : public QWidget
{
    Q_OBJECT
public:
    FileDumpPage(WindowState& window, QWidget* parent = nullptr);

    // The cards in the order shown, by the entry's id.
    std::vector<QUuid> shownEntries() const { return order_; }
    QWidget* card(const QUuid& id) const;
    QLabel* count() const { return count_; }
    QWidget* emptyLine() const { return empty_; }
    BrandButton* addButton() const { return add_; }
    SelectableText* statusLine() const { return status_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // One entry's card and the parts that follow the entry.
    struct EntryCard
    {
        QWidget* card;
        QLabel* name;
        QLabel* path;
        QLabel* life;
        QWidget* pinned;
        QAction* pin;
    };

    EntryCard makeCard(const QUuid& id);
    void refresh();
    void refreshLives();

    FileDumpStore* dump_;
    BrandButton* add_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* empty_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    std::map<QUuid, EntryCard> shown_;
    std::vector<QUuid> order_;
    SelectableText* status_ = nullptr;
    QTimer* tick_ = nullptr;
};

} // namespace zindle
