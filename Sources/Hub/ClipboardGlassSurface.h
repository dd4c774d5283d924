#pragma once
// The backing of the hub's popups and result panel: a dark surface that lets a faint tint of the page through, so
// that text over any background reads as the panel's alone, with a hairline in the hub's green,
// or the solid dark surface when transparency is reduced or no compositor runs (there is no portable blur here).
// It switches live when that setting changes. Main thread.

#include <QWidget>

namespace zindle {

class ClipboardGlassSurface : public QWidget
{
    Q_OBJECT
public:
    explicit ClipboardGlassSurface(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    bool solid() const { return solid_; }
    void rebuildSurface();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* content_;
    bool solid_ = false;
};

} // namespace zindle
