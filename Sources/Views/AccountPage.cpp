#include "Views/AccountPage.h"

#include "Account/CustomerAccount.h"
#include "Kit/Surfaces.h"
#include "Views/CustomerAccountView.h"
#include "Views/PageBlocks.h"
#include "Views/WindowState.h"

#include <QBoxLayout>

namespace zindle {

AccountPage::AccountPage(WindowState& window, QWidget* parent)
    : QWidget(parent), view_(new CustomerAccountView(window.account))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    // A build without a backend has no cloud to sign in to; the card below says so.
    const bool cloud = window.account && window.account->hasBackend();
    column->addWidget(pageTitle(
        QStringLiteral("Your account"), cloud ? QStringLiteral("Zindle Cloud, signed in by e-mail.") : QString()));
    column->addWidget(card(view_));
    column->addStretch();
}

} // namespace zindle
