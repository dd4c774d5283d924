#include "Views/MainWindow.h"

#include "Kit/BrandMark.h"
#include "Views/MainView.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace zindle {

MainWindow::MainWindow(AppStore& store, SettingsFile* settings, QWidget* parent)
    : QWidget(parent), view_(new MainView(store, settings))
{
    setWindowTitle(QStringLiteral("Zindle"));
    setObjectName(QStringLiteral("main"));
    setWindowIcon(QIcon(BrandMark::emblem()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    const Sizes sizes = sizesFor(screen()->availableGeometry().size());
    view_->setMinimumSize(sizes.minimum);
    setMinimumSize(sizes.minimum);
    resize(sizes.initial);
}

MainWindow::~MainWindow()
{
    delete view_;
}

MainWindow::Sizes MainWindow::sizesFor(QSize available)
{
    // The window manager's frame takes a little of the free area too.
    const QSize room = (available - QSize(16, 40)).expandedTo(QSize(320, 240));
    return {QSize(980, 700).boundedTo(room), QSize(1100, 780).boundedTo(room)};
}

void MainWindow::present()
{
    // Without a place of its own the window manager puts a new window in a corner, under the hub at the top edge:
    // the first appearance centres it in the free area instead, and later ones keep where the user left it.
    if (!placed_) {
        placed_ = true;
        move(centredIn(screen()->availableGeometry(), size()));
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

QPoint MainWindow::centredIn(const QRect& available, QSize size)
{
    const QSize spare = available.size() - size;
    return available.topLeft() + QPoint(std::max(0, spare.width() / 2), std::max(0, spare.height() / 2));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    event->ignore();
    hide();
}

} // namespace zindle
