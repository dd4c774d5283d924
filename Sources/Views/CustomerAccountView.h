#pragma once
// CustomerAccountView: signing in to the cloud account with a code sent by e-mail, the signed-in address and
// signing out. A build without a backend says in one sentence that it has no cloud account. A failed step shows its
// sentence under the fields and keeps what was typed. The account page and onboarding's account step show it.
// Main thread.

#include "Support/Async/Spawn.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zindle {

class BrandButton;
class CustomerAccount;

class CustomerAccountView final : public QWidget
{
    Q_OBJECT
public:
    // Without an account, or with one whose build has no backend, the view only says so.
    explicit CustomerAccountView(CustomerAccount* account, QWidget* parent = nullptr);

    QLabel* unavailableLine() const { return unavailable_; }
    QLabel* restoringLine() const { return restoring_; }
    QLineEdit* emailField() const { return email_; }
    BrandButton* sendButton() const { return send_; }
    QLabel* codeSentLine() const { return codeSent_; }
    QLineEdit* codeField() const { return code_; }
    BrandButton* verifyButton() const { return verify_; }
    QPushButton* otherAddressButton() const { return otherAddress_; }
    QLabel* errorLine() const { return error_; }
    QLabel* signedInLine() const { return signedIn_; }
    BrandButton* signOutButton() const { return signOut_; }
    bool busy() const { return busy_; }

private:
    QWidget* makeSignIn();
    QWidget* makeSignedIn();
    void sendCode();
    void verifyCode();
    // Runs one step of the account at a time; its failure's sentence goes to the error line.
    void run(std::function<Task<void>()> step);
    void refresh();

    CustomerAccount* account_;
    QLabel* unavailable_ = nullptr;
    QLabel* restoring_ = nullptr;
    QWidget* signIn_ = nullptr;
    QWidget* emailStep_ = nullptr;
    QLineEdit* email_ = nullptr;
    BrandButton* send_ = nullptr;
    QWidget* codeStep_ = nullptr;
    QLabel* codeSent_ = nullptr;
    QLineEdit* code_ = nullptr;
    BrandButton* verify_ = nullptr;
    QPushButton* otherAddress_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* signedInBlock_ = nullptr;
    QLabel* signedIn_ = nullptr;
    BrandButton* signOut_ = nullptr;
    bool busy_ = false;
    Spawned<void> step_;
};

} // namespace zindle
