#include "Views/AccountPage.h"

#include "Kit/Surfaces.h"
#include "Views/CustomerAccountView.h"
#include "Views/PageBlocks.h"
#include "Views/Pages.h"

namespace zindle {

AccountPage::AccountPage(AppStore&, WindowState& window, QWidget* parent)
    : QWidget(parent), view_(new CustomerAccountView(window.account))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(pageTitle(QStringLiteral("Your account"), QStringLiteral("Zindle Cloud, signed in by e-mail.")));
    column->addWidget(card(view_));
    column->addStretch();
}

} // namespace zindle
