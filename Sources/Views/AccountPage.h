#pragma once
// The account page: the cloud account's sign-in and state, in one card. Main thread.

#include <QWidget>

namespace zindle {

class CustomerAccountView;
struct WindowState;

class AccountPage final : public QWidget
{
    Q_OBJECT
public:
    AccountPage(WindowState& window, QWidget* parent = nullptr);

    CustomerAccountView* accountView() const { return view_; }

private:
    CustomerAccountView* view_;
};

} // namespace zindle
