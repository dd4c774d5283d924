#pragma once
// UpdatesCard: the General page's update section for an UpdateStatus: "Updates", the version, the switch for
// automatic checks, when the last check was, a newer release when one was found, and "Check for Updates…"; in a
// build that cannot update, the reason in place of the switch, the last check and the button. It follows the status in
// place. Main thread.

#include <QWidget>

class QLabel;

namespace zindle {

class BrandButton;
class CheckForUpdatesButton;
class SwitchRow;
class UpdateStatus;

class UpdatesCard final : public QWidget
{
    Q_OBJECT
public:
    explicit UpdatesCard(UpdateStatus& status, QWidget* parent = nullptr);

    QLabel* versionLine() const { return version_; }
    SwitchRow* automaticSwitch() const { return automatic_; }
    QLabel* lastCheckLine() const { return lastCheck_; }
    QLabel* reasonLine() const { return reason_; }
    BrandButton* checkButton() const { return check_; }
    CheckForUpdatesButton* checkAction() const { return action_; }

private:
    void refresh();

    UpdateStatus& status_;
    QLabel* version_;
    SwitchRow* automatic_;
    QLabel* lastCheck_;
    QLabel* reason_;
    BrandButton* check_;
    CheckForUpdatesButton* action_;
};

} // namespace zindle
