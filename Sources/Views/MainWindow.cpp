#include "Views/MainWindow.h"

#include "Kit/BrandMark.h"
#include "Views/MainView.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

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

MainWindow::Sizes MainWindow::sizesFor(QSize available)
{
    // The window manager's frame takes a little of the free area too.
    const QSize room = (available - QSize(16, 40)).expandedTo(QSize(320, 240));
    return {QSize(980, 700).boundedTo(room), QSize(1100, 780).boundedTo(room)};
}

void MainWindow::present()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    event->ignore();
    hide();
}

} // namespace zindle
