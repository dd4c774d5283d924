#include "Views/MainWindow.h"

#include "Kit/BrandMark.h"
#include "Views/MainView.h"

#include <QCloseEvent>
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
    setMinimumSize(980, 700);
    resize(1100, 780);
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
