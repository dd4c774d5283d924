/*
 * Drives the customer account view with simulated typing and clicks, then checks which lines and
 * fields it shows. The fixture places settings, analytics and an account over the inherited API,
 * and a view is built on that account in the sign-in tests. Requests finish later, so the full
 * sign-in waits with runUntil until the view is no longer busy before it reads the next step.
 */
#include "Account/AccountFixture.h"

#include "Account/CustomerAccount.h"
#include "Account/ProductAnalytics.h"
#include "Kit/BrandButton.h"
#include "Storage/SettingsFile.h"
#include "Views/CustomerAccountView.h"

#include "Support/Files/Files.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace zindle::testing {
namespace {

class AccountView : public AccountFixture
{
protected:
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Members are built from top to bottom and destroyed in reverse. The settings lie in the
    // folder, analytics takes the settings and the account takes analytics, so each must stay
    // below what it uses.
    TemporaryFolder folder{QStringLiteral("account-view-")};
    SettingsFile settings{folder.filePath(QStringLiteral("settings.json"))};
    ProductAnalytics analytics{api, settings, {}};
    CustomerAccount account{api, analytics};
};

TEST_F(AccountView, ABuildWithoutABackendSaysSoAndOffersNothing)
{
    CustomerAPI offline(ServiceEndpoints::defaults(), keychain);
    CustomerAccount none(offline, analytics);
    // An account over the default endpoints and no account at all must give the same view. The
    // cast is needed because a braced list deduces one element type, which a bare nullptr would
    // not match.
    for (CustomerAccount* shown : {&none, static_cast<CustomerAccount*>(nullptr)}) {
        CustomerAccountView view(shown);
        view.show();
        EXPECT_TRUE(view.unavailableLine()->isVisible());
        EXPECT_EQ(view.emailField(), nullptr);
        EXPECT_EQ(view.signOutButton(), nullptr);
    }
}

TEST_F(AccountView, SignsInWithTheEmailedCodeKeepingATypoVisibleAndSignsOut)
{
    CustomerAccountView view(&account);
    view.show();
    EXPECT_FALSE(view.unavailableLine()->isVisible());
    ASSERT_TRUE(view.emailField()->isVisible());
    EXPECT_FALSE(view.signOutButton()->isVisible());

    type(view.emailField(), QStringLiteral("ada@example"));
    EXPECT_FALSE(view.sendButton()->isEnabled());
    type(view.emailField(), QStringLiteral(".org"));
    ASSERT_TRUE(view.sendButton()->isEnabled());
    click(view.sendButton());
    EXPECT_FALSE(view.sendButton()->isEnabled()); // one step at a time
    ASSERT_TRUE(runUntil([&] { return !account.codeSentTo->isEmpty(); }));
    ASSERT_TRUE(runUntil([&] { return !view.busy(); }));
    EXPECT_FALSE(view.emailField()->isVisible());
    ASSERT_TRUE(view.codeField()->isVisible());
    EXPECT_EQ(view.codeSentLine()->text(), QStringLiteral("Enter the code we sent to ada@example.org."));

    EXPECT_FALSE(view.verifyButton()->isEnabled());
    type(view.codeField(), QStringLiteral("271828"));
    QTest::keyClick(view.codeField(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !view.busy(); }));
    EXPECT_TRUE(view.errorLine()->isVisible());
    EXPECT_EQ(view.errorLine()->text(), QStringLiteral("Please check your sign-in code, or request a new one."));
    EXPECT_EQ(view.codeField()->text(), QStringLiteral("271828"));
    EXPECT_FALSE(account.signedIn.get());

    // The rejected code is still in the field, so without this the new digits would follow 271828.
    view.codeField()->clear();
    type(view.codeField(), QStringLiteral("314159"));
    click(view.verifyButton());
    ASSERT_TRUE(runUntil([&] { return account.signedIn.get() && !view.busy(); }));
    EXPECT_FALSE(view.errorLine()->isVisible());
    EXPECT_FALSE(view.codeField()->isVisible());
    ASSERT_TRUE(view.signedInLine()->isVisible());
    EXPECT_EQ(view.signedInLine()->text(), QStringLiteral("Signed in as ada@example.org"));

    click(view.signOutButton());
    ASSERT_TRUE(runUntil([&] { return !account.signedIn.get() && !view.busy(); }));
    EXPECT_FALSE(view.signedInLine()->isVisible());
    EXPECT_TRUE(view.emailField()->isVisible());
    EXPECT_TRUE(secrets.items.isEmpty());
}

TEST_F(AccountView, AnotherAddressGoesBackToTheEmailStep)
{
    CustomerAccountView view(&account);
    view.show();
    // Setting the address directly brings up the code step without sending a request.
    account.codeSentTo = QStringLiteral("ada@example.org");
    ASSERT_TRUE(view.codeField()->isVisible());
    type(view.codeField(), QStringLiteral("1"));
    click(view.otherAddressButton());
    EXPECT_TRUE(account.codeSentTo->isEmpty());
    EXPECT_TRUE(view.emailField()->isVisible());
    EXPECT_TRUE(view.codeField()->text().isEmpty());
}

} // namespace
} // namespace zindle::testing
