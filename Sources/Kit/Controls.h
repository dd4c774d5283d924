#pragma once
// The controls that Qt Widgets lacks, written once for every page: a switch, a segmented picker that can also show
// no selection, a disclosure group, a symbol, a label clamped to a number of lines, a pop-up menu in the brand's look,
// and the bar and row that say that work is under way. Each works from the keyboard and has an accessible name.
// They are drawn in the brand's colours. Main thread.

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QWidget>

class QButtonGroup;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace zindle {

// An on/off switch. Space toggles it; toggled() tells the change, clicked() only a change by the user.
class Switch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Switch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {42, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A row of mutually exclusive segments. The selection may be none (-1): then no segment is marked. Left and Right
// move it when the picker has the focus. selected() is sent for a choice of the user's only. Where the row is too
// narrow for all its segments, they wrap onto further rows rather than widen the page.
class SegmentedPicker final : public QWidget
{
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    int currentIndex() const { return current_; }
    // -1 or an index; anything else counts as -1.
    void setCurrentIndex(int index);
    int count() const { return int(titles_.size()); }
    QToolButton* segment(int index) const;

Q_SIGNALS:
    void selected(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void choose(int index);
    void restyle();
    // Lays the segments out in rows of `width` (placing them when asked) and gives the height they take.
    int arrange(int width, bool place) const;

    QStringList titles_;
    QList<QToolButton*> segments_;
    int current_ = -1;
};

// A header that shows or hides its content; Space or Return on the header toggles it.
class DisclosureGroup final : public QWidget
{
    Q_OBJECT
public:
    DisclosureGroup(const QString& title, QWidget* content, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QToolButton* header() const { return header_; }
    QWidget* content() const { return content_; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void restyle();

    QToolButton* header_;
    QWidget* content_;
    bool expanded_ = false;
};

// A symbol of the icon table at a size and colour, with its accessible description.
class SymbolView final : public QLabel
{
    Q_OBJECT
public:
    SymbolView(const QString& symbol, double size, const QColor& colour, const QString& description = {},
        QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, const QColor& colour);

private:
    double size_;
};

// Plain text wrapped and clamped to `lines` lines, the last one ending in an ellipsis when the text is longer. The
// whole text stays the accessible name and the tooltip.
class ClampedLabel final : public QWidget
{
    Q_OBJECT
public:
    ClampedLabel(int lines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // The lines as shown at `width`.
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int lines_;
    QString text_;
};

// A pop-up menu (a card's "…" actions) in the brand's colours and type, following dark and light; the platform's
// own menu would be a stock grey box among the brand's surfaces.
class BrandMenu final : public QMenu
{
    Q_OBJECT
public:
    explicit BrandMenu(QWidget* parent = nullptr);

private:
    void restyle();
};

// Gives a progress bar the brand's look, an accent chunk on a hairline track, following dark and light.
void styleProgressBar(QProgressBar* bar);

// A small bar that moves without end, for work whose length nobody can tell.
QProgressBar* busyBar(const QString& accessibleName);
// That bar with a muted line of text beside it saying what is under way, at the start of a row; the text names the
// bar too.
QWidget* busyRow(const QString& text);

} // namespace zindle
