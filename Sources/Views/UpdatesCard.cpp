/*
 * Builds a column of labels, a switch and a button once, then keeps them in step with an
 * UpdateStatus. The constructor wires user input towards the status, and watch() brings changes
 * back by running refresh(), which sets texts and visibility without rebuilding. Whether the
 * status has an updater decides which rows show.
 */
#include "Views/UpdatesCard.h"

#include "Account/UpdateStatus.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/CheckForUpdatesButton.h"
#include "Views/ControlRows.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>

namespace zindle {

UpdatesCard::UpdatesCard(UpdateStatus& status, QWidget* parent) : QWidget(parent), status_(status)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(textLabel(QStringLiteral("Updates"), 17, QFont::DemiBold));
    version_ = textLabel(zindle::versionLine(), 12, QFont::Normal, BrandTheme::muted);
    column->addWidget(version_);
    automatic_ = new SwitchRow(QStringLiteral("Automatically check for updates"));
    // clicked comes from the user, not from setChecked(), so refresh() can set the switch without
    // writing the value back to the status.
    connect(automatic_->toggle(), &QAbstractButton::clicked, this,
        [this](bool on) { status_.setAutomaticallyChecksForUpdates(on); });
    column->addWidget(automatic_);
    lastCheck_ = textLabel(QString(), 12, QFont::Normal, BrandTheme::muted);
    column->addWidget(lastCheck_);
    // The reason's text is taken once, here; refresh() later changes just its visibility.
    reason_ = paragraph(status.availability().reason, 12);
    column->addWidget(reason_);

    // The button runs the same command as the tray menu's, which shows the check's outcome.
    action_ = new CheckForUpdatesButton(status, this);
    check_ = new BrandButton(QStringLiteral("Check for Updates…"), BrandButton::Style::secondary);
    connect(check_, &QPushButton::clicked, action_, &QAction::trigger);
    // A button does not follow a QAction's enabled state by itself, so it is copied at each change
    // and once now for the start.
    connect(action_, &QAction::changed, this, [this] { check_->setEnabled(action_->isEnabled()); });
    check_->setEnabled(action_->isEnabled());
    column->addWidget(check_, 0, Qt::AlignLeft);

    watch(this, [this] { refresh(); }, status.automaticallyChecksForUpdates, status.lastCheckDate, status.newer);
    refresh();
}

void UpdatesCard::refresh()
{
    const bool updates = status_.hasUpdater();
    automatic_->setVisible(updates);
    automatic_->toggle()->setChecked(status_.automaticallyChecksForUpdates);
    reason_->setVisible(!updates && !status_.availability().reason.isEmpty());
    lastCheck_->setVisible(updates);
    // Without an updater the reason takes the button's place: a check could only repeat it.
    check_->setVisible(updates);
    // With a date and a newer release the line reads "Last checked Mar 4, 9:05 AM · Version 1.2 is
    // available".
    QString line = status_.lastCheckDate.get()
        ? QStringLiteral("Last checked ") + noteDateText(*status_.lastCheckDate.get())
        : QStringLiteral("Not checked yet");
    if (const std::optional<UpdateRelease>& newer = status_.newer.get())
        line += QStringLiteral(" · Version ") + newer->version + QStringLiteral(" is available");
    lastCheck_->setText(line);
}

} // namespace zindle
