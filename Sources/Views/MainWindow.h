#pragma once
// The main window: the top-level window around MainView, 1100 × 780 at first and never smaller than 980 × 700,
// unless the screen's free area is smaller still: then the window fits that area, so that nothing lies off screen.
// It first appears centred in that area rather than where the window manager would put it, under the hub.
// Closing it hides it (the app lives on in the tray); bringing it back raises and activates it. Before it hides,
// the page it shows may still save what was being edited. Main thread.

#include <QWidget>

namespace zindle {

class AppStore;
class SettingsFile;
class MainView;

class MainWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(AppStore& store, SettingsFile* settings = nullptr, QWidget* parent = nullptr);
    // The view goes first, while the window is whole: the set-up sheet tells the store that onboarding ended as it
    // goes, and the pages that follow the store may still lay out widgets in the window then.
    ~MainWindow() override;

    MainView* view() const { return view_; }

    struct Sizes
    {
        QSize minimum;
        QSize initial;
    };
    // The window's minimum and first size on a screen whose free area is `available`.
    static Sizes sizesFor(QSize available);
    // Where a window of `size` stands centred in the free area `available`, its top left corner kept inside it.
    static QPoint centredIn(const QRect& available, QSize size);
    // Shows the window, centred on its screen the first time, raises it and asks the window manager for the focus.
    void present();

Q_SIGNALS:
    // The window is about to hide; pages save a pending edit now.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MainView* view_;
    bool placed_ = false;
};

} // namespace zindle
