#pragma once
// The file dump's popup under the strip's file-dump button: the first three entries (pinned first, then the newest)
// with open, pin and copy, the "Add copied files" button, the entry count, the last action's sentence, and a link
// to the main window's page. It follows the store as it changes, sweeps expired entries whenever it comes on screen,
// and counts each entry's two hours down while it is shown. Every outcome is the store's own sentence. Main thread.

#include <QDateTime>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace zindle {

class FileDumpStore;
struct DumpFile;

class FileDumpPopover final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowCount = 3;

    FileDumpPopover(FileDumpStore& dump, std::function<void()> openAll, QWidget* parent = nullptr);

    // "1 file", "0 files", "12 files".
    static QString countText(int count);
    // "Pinned", or "Expires in " and the time left of the entry's two hours, counted down to the second.
    static QString lifeText(const DumpFile& file, const QDateTime& now);

    void refresh();

    struct Row
    {
        QWidget* box;
        QPushButton* open;
        QLabel* name;
        QLabel* life;
        QPushButton* pin;
        QPushButton* copy;
        QUuid id;
    };
    const Row& row(int index) const { return rows_[size_t(index)]; }
    QPushButton* openAllButton() const { return openAll_; }
    QPushButton* addButton() const { return add_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* countLabel() const { return count_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Row makeRow(int index);
    void act(int index, const std::function<void(FileDumpStore&, const QUuid&)>& action);
    void tick();

    FileDumpStore& dump_;
    QPushButton* openAll_;
    QLabel* empty_;
    std::array<Row, rowCount> rows_;
    QPushButton* add_;
    QLabel* count_;
    QLabel* status_;
    QTimer* countdown_;
};

} // namespace zindle
