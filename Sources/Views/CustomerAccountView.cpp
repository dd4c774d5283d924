/*
 * Lays out the account's blocks once, then shows, hides, enables and relabels them. The send,
 * verify and sign-out buttons, and Return in a field, lead to run(), which awaits one account call
 * at a time with busy_ set. Typing, a change in the account's observed values and the end of a
 * step lead to refresh(), which works out the whole picture from the account, the fields and
 * busy_. Progress lives in the account: an empty codeSentTo means the address step, a filled one
 * the code step. refresh() touches widgets of all blocks, so they must be built before it first
 * runs.
 */
#include "Views/CustomerAccountView.h"

#include "Account/CustomerAccount.h"
#include "Core/OnboardingInput.h"
#include "Kit/BrandButton.h"
#include "Kit/Layouts.h"
#include "Views/ControlRows.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>

namespace zindle {

namespace {

// The layout has no parent yet; the caller hands it over with addLayout(). The stretch of 1 gives
// the field the spare width and leaves the button its own size.
QHBoxLayout* fieldRow(QLineEdit* field, QWidget* button)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

} // namespace

CustomerAccountView::CustomerAccountView(CustomerAccount* account, QWidget* parent) : QWidget(parent), account_(account)
{
    QVBoxLayout* column = columnOf(this, 14);
    unavailable_ = paragraph(QStringLiteral("This build has no cloud account. Dictate on this computer, or in the "
                                            "cloud with your own provider key in Models."),
        13);
    column->addWidget(unavailable_);
    // After this return the other widgets stay null and nothing watches the account, so in this
    // state unavailableLine() is the one widget accessor that gives a widget.
    if (!account_ || !account_->hasBackend()) {
        unavailable_->setAccessibleName(unavailable_->text());
        return;
    }
    unavailable_->hide();

    restoring_ = paragraph(QStringLiteral("Checking your sign-in…"), 13);
    column->addWidget(restoring_);
    column->addWidget(signIn_ = makeSignIn());
    column->addWidget(signedInBlock_ = makeSignedIn());
    error_ = paragraph(QString(), 12, QFont::Normal, BrandTheme::ink2);
    column->addWidget(error_);

    // refresh() reads these four values of the account. Another value read there has to be watched
    // here too, or its changes would not reach the screen.
    watch(this, [this] { refresh(); }, account_->signedIn, account_->restoring, account_->email, account_->codeSentTo);
    refresh();
}

QWidget* CustomerAccountView::makeSignIn()
{
    auto* holder = new QWidget;
    QVBoxLayout* column = columnOf(holder, 14);
    column->addWidget(paragraph(QStringLiteral("Sign in with your e-mail address to dictate with Zindle Cloud. We "
                                               "send you a code; there is no password."),
        13));

    emailStep_ = new QWidget;
    QVBoxLayout* email = columnOf(emailStep_, 8);
    email_ = roundedField(QStringLiteral("you@example.com"));
    email_->setAccessibleName(QStringLiteral("E-mail address"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    send_ = new BrandButton(QStringLiteral("Send sign-in code"), BrandButton::Style::primary);
    email->addLayout(fieldRow(email_, send_));
    connect(email_, &QLineEdit::textEdited, this, [this] { refresh(); });
    connect(email_, &QLineEdit::returnPressed, this, &CustomerAccountView::sendCode);
    connect(send_, &QPushButton::clicked, this, &CustomerAccountView::sendCode);
    column->addWidget(emailStep_);

    codeStep_ = new QWidget;
    QVBoxLayout* code = columnOf(codeStep_, 8);
    codeSent_ = paragraph(QString(), 13, QFont::Normal, BrandTheme::ink);
    code->addWidget(codeSent_);
    code_ = roundedField(QStringLiteral("Sign-in code"));
    // These hints steer input methods and on-screen keyboards; they do not filter a hardware
    // keyboard, so the field can still hold letters or spaces.
    code_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    verify_ = new BrandButton(QStringLiteral("Sign in"), BrandButton::Style::primary);
    code->addLayout(fieldRow(code_, verify_));
    otherAddress_ = linkButton(QStringLiteral("Use another address"));
    code->addWidget(otherAddress_, 0, Qt::AlignLeft);
    connect(code_, &QLineEdit::textEdited, this, [this] { refresh(); });
    connect(code_, &QLineEdit::returnPressed, this, &CustomerAccountView::verifyCode);
    connect(verify_, &QPushButton::clicked, this, &CustomerAccountView::verifyCode);
    connect(otherAddress_, &QPushButton::clicked, this, [this] {
        // clear() emits no textEdited, so the sign-in button is brought up to date by the refresh
        // that follows the change of codeSentTo. The address typed earlier is still in its own
        // field.
        code_->clear();
        error_->clear();
        account_->codeSentTo = QString();
    });
    column->addWidget(codeStep_);
    return holder;
}

QWidget* CustomerAccountView::makeSignedIn()
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(themedSymbol(QStringLiteral("person.crop.circle"), 22, BrandTheme::ink2));
    signedIn_ = textLabel(QString(), 13, QFont::Medium);
    signedIn_->setWordWrap(true);
    row->addWidget(signedIn_, 1);
    signOut_ = new BrandButton(QStringLiteral("Sign out"), BrandButton::Style::secondary);
    connect(signOut_, &QPushButton::clicked, this, [this] { run([this] { return account_->signOut(); }); });
    row->addWidget(signOut_);
    return holder;
}

void CustomerAccountView::sendCode()
{
    // Return in the field arrives here without passing through the button, so the button's enabled
    // state serves as the check for both routes.
    if (!send_->isEnabled())
        return;
    run([this] { return account_->sendCode(email_->text()); });
}

void CustomerAccountView::verifyCode()
{
    if (!verify_->isEnabled())
        return;
    run([this] { return account_->verifyCode(code_->text()); });
}

void CustomerAccountView::run(std::function<Task<void>()> step)
{
    if (busy_)
        return;
    busy_ = true;
    error_->clear();
    refresh();
    // View and task are parameters because a coroutine keeps its parameters in its own frame,
    // whereas captures would go with this temporary lambda while the task is still suspended.
    step_ = spawn([](QPointer<CustomerAccountView> view, Task<void> running) -> Task<void> {
        QString sentence;
        try {
            co_await std::move(running);
        } catch (const Failure& failure) {
            sentence = failure.sentence();
        }
        // The view may have been destroyed during the wait. QPointer is null then, and no member
        // may be touched.
        if (!view)
            co_return;
        // refresh() reads busy_ and the error text, so both are set before it. After a success the
        // sentence is empty, which hides the error line.
        view->busy_ = false;
        view->error_->setText(sentence);
        view->refresh();
    }(this, step()));
}

void CustomerAccountView::refresh()
{
    const bool restoring = account_->restoring;
    const bool signedIn = account_->signedIn;
    const QString sentTo = account_->codeSentTo;
    // Being signed in wins over restoring: with both true, just the signed-in block shows. With
    // both false the sign-in block shows, and sentTo picks its step.
    restoring_->setVisible(restoring && !signedIn);
    signIn_->setVisible(!restoring && !signedIn);
    emailStep_->setVisible(sentTo.isEmpty());
    codeStep_->setVisible(!sentTo.isEmpty());
    codeSent_->setText(QStringLiteral("Enter the code we sent to ") + sentTo + u'.');
    send_->setEnabled(!busy_ && OnboardingInput::validEmail(email_->text()));
    verify_->setEnabled(!busy_ && !code_->text().trimmed().isEmpty());
    otherAddress_->setEnabled(!busy_);
    signedInBlock_->setVisible(signedIn);
    signedIn_->setText(QStringLiteral("Signed in as ") + account_->email.get());
    signOut_->setEnabled(!busy_);
    error_->setVisible(!error_->text().isEmpty());
}

} // namespace zindle
