/*
 * Builds the settings page as one column of cards and keeps its controls in step with the app's
 * values. The constructor has a make function build each of the larger cards, and these store in
 * members the widgets that change later. It then hooks refresh to the watched values and runs it
 * once. A user's choice is written to the app or the settings store, and refresh or a binding
 * carries changed values back to the controls. refresh uses those members directly, so the cards
 * must exist before it first runs. A picker's segment index is also the index into presets or
 * shortcuts.
 */
#include "Views/GeneralPage.h"

#include "Account/ProductAnalytics.h"
#include "Account/UpdateStatus.h"
#include "AppStore/AppShared.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Feedback/CueTone.h"
#include "Kit/Bindings.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/Layouts.h"
#include "Kit/Surfaces.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/ProgramFiles.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/UpdatesCard.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"
#include "Views/WindowState.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QSlider>
#include <QToolButton>

namespace zindle {

namespace {

// The card reads the stored choice under this key and the click handler writes it there, so a
// changed key would leave an earlier choice unread and the switch would start off.
constexpr QLatin1StringView analyticsKey("analytics.enabled.v1");
// The order must match the titles given to the position picker in makePlacementCard: index 0 is
// the top edge and index 3, floating, is the bottom pill. A new preset needs a title at the same
// place.
constexpr OverlayPlacement presets[] = {
    OverlayPlacement::notch, OverlayPlacement::edge, OverlayPlacement::leftEdge, OverlayPlacement::floating};
// The picker's titles are made from this table, so its order is the order shown. The binding, the
// click handler and refresh all index it by segment.
constexpr DictationShortcut shortcuts[] = {DictationShortcut::option, DictationShortcut::optionSpace,
    DictationShortcut::controlOptionSpace, DictationShortcut::fn};

// True while a dictation is under way, from preparing to cleaning. refresh locks the placement,
// shortcut, volume and setup controls for that time, and any phase not listed here leaves them
// open.
bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

QLabel* heading(const QString& text)
{
    return textLabel(text, 17, QFont::DemiBold);
}

BrandButton* secondary(const QString& title)
{
    return new BrandButton(menuTitle(title), BrandButton::Style::secondary);
}

} // namespace

GeneralPage::GeneralPage(AppShared& app, NotesLibrary& library, NoteProjects& projects, ProviderKeys& keys,
    WindowState& window, QWidget* parent)
    : QWidget(parent), app_(app), library_(library), projects_(projects), keys_(keys), window_(window)
{
    QVBoxLayout* column = columnOf(this, 22);
    column->addWidget(pageTitle(QStringLiteral("A little more you."),
        QStringLiteral("Set up your shortcut, language and privacy preferences.")));

    // The row is built whatever the keyring is doing, and refresh shows it only while
    // credentialsBusy holds, so nothing has to be inserted into the column later.
    keyringNotice_ = new QWidget;
    auto* notice = new QHBoxLayout(keyringNotice_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->addWidget(themedSymbol(QStringLiteral("lock.shield"), 13, BrandTheme::ink2));
    notice->addWidget(textLabel(QStringLiteral("Waiting for the keyring…"), 13, QFont::Normal, BrandTheme::ink2));
    notice->addStretch();
    column->addWidget(keyringNotice_);

    column->addWidget(makeUnlockCard());
    column->addWidget(makePlacementCard());
    column->addWidget(makeShortcutCard());
    column->addWidget(makeSoundCard());
    column->addWidget(makePrivacyCard());
    // The window's update status is used when it has one, so the card shows the same state as the
    // rest of the window. Otherwise the page makes its own and keeps it in ownUpdates_, which must
    // be filled before the card is built from it.
    if (!window_.updates)
        ownUpdates_ = std::make_unique<UpdateStatus>(nullptr, UpdateConfiguration::current());
    updatesCard_ = new UpdatesCard(window_.updates ? *window_.updates : *ownUpdates_);
    column->addWidget(card(updatesCard_));

    auto* build = paragraph(QStringLiteral("Zindle 0.1 · Made for the Linux desktop\nUses your default input device. "
                                           "Change microphones in the system's sound settings."),
        11);
    column->addWidget(build);
    setupGuide_ = secondary(QStringLiteral("Run setup guide"));
    // The callback may be unset, in which case the button does nothing.
    connect(setupGuide_, &QPushButton::clicked, this, [this] {
        if (window_.showOnboarding)
            window_.showOnboarding();
    });
    column->addWidget(setupGuide_, 0, Qt::AlignLeft);
    acknowledgements_ = plainButton(QStringLiteral("Open-source acknowledgements"), false, 11);
    acknowledgements_->setFont(BrandTypography::font(11));
    // The path is looked up on each click, and when the file is missing the click has no effect.
    connect(acknowledgements_, &QPushButton::clicked, this, [] {
        const QString path = acknowledgementsPath();
        if (QFileInfo::exists(path))
            openExternally(QUrl::fromLocalFile(path));
    });
    column->addWidget(acknowledgements_, 0, Qt::AlignLeft);

    // Each value that refresh reads and that can change while the page is open belongs in this
    // list. One left out would keep its control stale until some other value changed.
    watch(
        this, [this] { refresh(); }, app.sessionState().phase, keys.credentialsBusy, app.preferences, app.hotkeyActive,
        app.hotkeyProblem, app.heldShortcut, library.activeProjectID, library.historyLocked, projects.summarizing);
    // Sets the first state of what the cards leave open: which notices show, which controls are
    // enabled and the shortcut's status line.
    refresh();
}

// Declared here, where UpdateStatus is whole.
GeneralPage::~GeneralPage() = default;

QString GeneralPage::acknowledgementsPath()
{
    return ProgramFiles::data(QStringLiteral("ThirdPartyNotices.txt"));
}

QWidget* GeneralPage::makeUnlockCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 10);
    column->addWidget(textLabel(QStringLiteral("Unlock saved notes"), 15, QFont::DemiBold));
    column->addWidget(paragraph(QStringLiteral("Your existing notes are safe. Unlock once here to save new notes "
                                               "without password prompts during dictation."),
        13, QFont::Normal, BrandTheme::ink));
    unlock_ = new BrandButton(QStringLiteral("Unlock saved notes"), BrandButton::Style::primary);
    connect(unlock_, &QPushButton::clicked, this, [this] { library_.unlockHistory(); });
    column->addWidget(unlock_, 0, Qt::AlignLeft);
    // The member holds what the page's column holds, not the inner widget, so hiding it in refresh
    // takes the whole card away.
    unlockCard_ = card(inner);
    return unlockCard_;
}

QWidget* GeneralPage::makePlacementCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 14);
    column->addWidget(textLabel(QStringLiteral("Your quick-access tab"), 15, QFont::DemiBold));
    position_ = new SegmentedPicker({QStringLiteral("Top edge"), QStringLiteral("Right edge"),
                                        QStringLiteral("Left edge"), QStringLiteral("Bottom pill")},
        QStringLiteral("Position"));
    connect(position_, &SegmentedPicker::selected, this, [this](int index) {
        // refresh passes the picker -1 when no preset fits, so an index outside the table is
        // dropped here before it is used.
        if (index < 0 || index >= int(std::size(presets)))
            return;
        // The change is made on a copy and stored with one assignment, so the two placement fields
        // change together and no watcher sees one without the other. Picking index 2 stores
        // leftEdge in placement and the matching HubPlacement in tabPlacement.
        Personalization next = app_.preferences;
        next.placement = presets[index];
        next.tabPlacement = HubPlacement::of(presets[index]);
        app_.preferences = next;
    });
    column->addWidget(labelledPicker(QStringLiteral("Position"), position_));
    auto* row = new QHBoxLayout;
    row->addWidget(paragraph(QStringLiteral("Or drag Zindle's little bump anywhere along the edge of your screen, or "
                                            "leave it floating."),
                       11, QFont::Normal, BrandTheme::ink2),
        1);
    reset_ = secondary(QStringLiteral("Reset position"));
    // Both fields go back to the notch, because refresh looks at tabPlacement first when it is
    // set. The stored change then brings refresh round, which finds the tab at the notch and
    // disables this button.
    connect(reset_, &QPushButton::clicked, this, [this] {
        Personalization next = app_.preferences;
        next.placement = OverlayPlacement::notch;
        next.tabPlacement = HubPlacement(HubPlacement::Notch{});
        app_.preferences = next;
    });
    row->addWidget(reset_);
    column->addLayout(row);
    column->addWidget(paragraph(QStringLiteral("Hover to reveal recording, file dump and Clipboard. The top edge "
                                               "option sits at the middle of your screen's top edge. Recording never "
                                               "takes keyboard focus."),
        11));
    return wideFeatureCard(inner);
}

QWidget* GeneralPage::makeShortcutCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 20);
    column->addWidget(heading(QStringLiteral("Recording shortcut")));
    QStringList titles;
    for (DictationShortcut each : shortcuts)
        titles << shortcutLabel(each);
    shortcut_ = new SegmentedPicker(titles, QStringLiteral("Shortcut"));
    // The picker shows the shortcut in effect, and a choice is stored as the user's.
    bind(app_.heldShortcut, shortcut_, [this](DictationShortcut held) {
        // The distance from the start of the table is the segment's index: option gives 0 and fn
        // gives 3.
        shortcut_->setCurrentIndex(
            int(std::find(std::begin(shortcuts), std::end(shortcuts), held) - std::begin(shortcuts)));
    });
    connect(shortcut_, &SegmentedPicker::selected, this, [this](int index) {
        if (index >= 0)
            app_.shortcut = shortcuts[index];
    });
    column->addWidget(labelledPicker(QStringLiteral("Shortcut"), shortcut_));
    column->addWidget(paragraph(QStringLiteral("Hold to dictate. Double-tap to cycle Casual → Normal → Formal. Escape "
                                               "cancels. Single taps do nothing. Alt alone works with either Alt key; "
                                               "using another key or clicking cancels the gesture. Choose Alt + Space "
                                               "if you frequently hold Alt while working."),
        12));
    // Starts empty because its text depends on what this desktop can hold; refresh writes it and
    // shows it only when some shortcut is ruled out.
    holdNote_ = paragraph(QString(), 12);
    column->addWidget(holdNote_);
    auto* row = new QHBoxLayout;
    // Only the empty container and its layout are made here. refresh fills it with a symbol and a
    // line of text, and relies on the layout being a QHBoxLayout.
    shortcutStatus_ = new QWidget;
    auto* status = new QHBoxLayout(shortcutStatus_);
    status->setContentsMargins(0, 0, 0, 0);
    row->addWidget(shortcutStatus_, 1);
    BrandButton* check = secondary(QStringLiteral("Check permissions"));
    connect(check, &QPushButton::clicked, this, [this] { app_.refreshPermissions(); });
    row->addWidget(check);
    column->addLayout(row);
    return card(inner);
}

QWidget* GeneralPage::makeSoundCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 18);
    column->addWidget(heading(QStringLiteral("Recording sounds")));
    sounds_ = new SwitchRow(QStringLiteral("Play start and finish cues"));
    bindChecked(sounds_->toggle(), app_.soundEnabled);
    column->addWidget(sounds_);
    // The slider and both preview buttons share this row, so refresh can disable them with one
    // call and no cue can be previewed from here during a dictation.
    volumeRow_ = new QWidget;
    auto* row = new QHBoxLayout(volumeRow_);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* label = textLabel(QStringLiteral("Volume"), 11, QFont::Normal, BrandTheme::muted);
    row->addWidget(label);
    volume_ = new QSlider(Qt::Horizontal);
    // The slider works in whole percent while the app keeps the volume as a fraction from 0 to 1,
    // so the handlers below multiply or divide by 100.
    volume_->setRange(0, 100);
    volume_->setMaximumWidth(240);
    styleSlider(volume_);
    volume_->setAccessibleName(QStringLiteral("Volume"));
    label->setBuddy(volume_);
    bind(app_.soundVolume, volume_, [this](double value) {
        // The clamp keeps a stored value such as 1.4 at 100. Rounding matters because 0.29 * 100
        // comes out just under 29 in floating point, and cutting it off would move the slider to
        // 28 after the user chose 29.
        const int position = int(std::lround(std::clamp(value, 0.0, 1.0) * 100));
        if (volume_->value() != position)
            volume_->setValue(position);
    });
    // sliderMoved comes from the user's drag and not from setValue, so the binding above can move
    // the slider without writing the value back.
    connect(volume_, &QSlider::sliderMoved, this, [this](int position) { app_.soundVolume = position / 100.0; });
    connect(volume_, &QSlider::actionTriggered, this, [this](int) {
        // Keys and page clicks move the slider without sliderMoved.
        QMetaObject::invokeMethod(this, [this] { app_.soundVolume = volume_->value() / 100.0; }, Qt::QueuedConnection);
    });
    row->addWidget(volume_, 1);
    hearStart_ = secondary(QStringLiteral("Hear start"));
    hearFinish_ = secondary(QStringLiteral("Hear finish"));
    connect(hearStart_, &QPushButton::clicked, this, [this] { app_.previewSound(CueTone::start); });
    connect(hearFinish_, &QPushButton::clicked, this, [this] { app_.previewSound(CueTone::finish); });
    row->addWidget(hearStart_);
    row->addWidget(hearFinish_);
    row->addStretch();
    column->addWidget(volumeRow_);
    column->addWidget(paragraph(QStringLiteral("A soft rising tap means the microphone is ready. A lower falling tap "
                                               "means capture has ended. The matcha pixels rise and fall with your "
                                               "voice, and a pixel tick shows when your text is in."),
        11));
    column->addWidget(hairlineDivider());
    column->addWidget(heading(QStringLiteral("Language")));
    british_ = new SwitchRow(QStringLiteral("British English spelling"));
    bindChecked(british_->toggle(), app_.britishEnglish);
    column->addWidget(british_);
    column->addWidget(paragraph(
        QStringLiteral("English is the first supported dictation language. More languages will follow after testing."),
        12));
    return card(inner);
}

QWidget* GeneralPage::makePrivacyCard()
{
    auto* inner = new QWidget;
    QVBoxLayout* column = columnOf(inner, 18);
    analytics_ = new SwitchRow(QStringLiteral("Share anonymous usage and performance"));
    // With no stored choice the switch is off, so sharing needs a deliberate click. Without a
    // settings store there is nowhere to keep a choice, and the row is disabled.
    if (window_.settings)
        analytics_->toggle()->setChecked(window_.settings->boolean(analyticsKey).value_or(false));
    else
        analytics_->setEnabled(false);
    // clicked follows the user's action and not setChecked, so setting the first state above
    // starts or stops nothing. The choice is saved before the analytics object is consulted, and
    // is therefore kept even when the window has none.
    connect(analytics_->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        if (window_.settings)
            window_.settings->setBoolean(analyticsKey, on);
        if (!window_.analytics)
            return;
        if (on) {
            // Turning sharing on always calls start, while turning it off opts out and then
            // resets, and only if analytics is configured.
            window_.analytics->start();
        } else if (window_.analytics->configured()) {
            window_.analytics->optOut();
            window_.analytics->reset();
        }
    });
    column->addWidget(analytics_);
    column->addWidget(paragraph(QStringLiteral("Helps improve reliability and speed. Sends usage counts and timings, "
                                               "never dictation text, recordings or screenshots. Optional and off by "
                                               "default."),
        11));
    column->addWidget(hairlineDivider());
    column->addWidget(heading(QStringLiteral("Your notes, kept locally")));
    history_ = new SwitchRow(QStringLiteral("Save dictation history"));
    bindChecked(history_->toggle(), app_.historyEnabled);
    column->addWidget(history_);
    column->addWidget(paragraph(QStringLiteral("Original and cleaned text are encrypted on this computer and kept "
                                               "until you delete them. Audio recordings are not saved. Projects "
                                               "require history to stay on. Turning history off keeps existing "
                                               "notes."),
        12));
    auto* row = new QHBoxLayout;
    BrandButton* microphone = secondary(QStringLiteral("Microphone settings"));
    connect(microphone, &QPushButton::clicked, this, [this] { app_.requestMicrophone(); });
    BrandButton* accessibility = secondary(QStringLiteral("Accessibility settings"));
    connect(accessibility, &QPushButton::clicked, this, [this] {
        app_.requestAccessibility();
        app_.openSettings(QStringLiteral("Privacy_Accessibility"));
    });
    row->addWidget(microphone);
    row->addWidget(accessibility);
    row->addStretch();
    column->addLayout(row);
    return card(inner);
}

void GeneralPage::refresh()
{
    // The phase is read once, so all the controls below are judged by the same answer.
    const bool session = active(app_.sessionState().phase);
    keyringNotice_->setVisible(keys_.credentialsBusy);
    unlockCard_->setVisible(library_.historyLocked);
    // Unlocking waits for a dictation, a project summary and any keyring work to end; one of the
    // three is enough to hold the button back.
    unlock_->setEnabled(!session && !projects_.summarizing && !keys_.credentialsBusy);

    const Personalization& preferences = app_.preferences;
    const std::optional<OverlayPlacement> preset = preferences.hubPlacement().preset();
    // A tab at a spot that matches no preset gives an empty optional, and -1 leaves no segment
    // selected. The right edge, for example, is found at index 1.
    position_->setCurrentIndex(
        preset ? int(std::find(std::begin(presets), std::end(presets), *preset) - std::begin(presets)) : -1);
    position_->setEnabled(!session);
    // A stored tabPlacement decides by itself, and the plain placement counts only when there is
    // none. A tab placed elsewhere therefore keeps the reset button enabled even if placement
    // still says notch.
    const bool atNotch = preferences.tabPlacement
        ? std::holds_alternative<HubPlacement::Notch>(preferences.tabPlacement->spot())
        : preferences.placement == OverlayPlacement::notch;
    reset_->setEnabled(!session && !atNotch);
    shortcut_->setEnabled(!session);
    // A shortcut that this desktop cannot run a hold of is not offered; the note says which one stands in.
    QStringList unheld;
    // The picker has one segment for each entry of shortcuts, so its count is a valid bound for
    // the table too.
    for (int index = 0; index < shortcut_->count(); ++index) {
        const bool holdable = app_.canHoldShortcut(shortcuts[index]);
        shortcut_->segment(index)->setEnabled(holdable);
        if (!holdable)
            unheld.append(shortcutLabel(shortcuts[index]));
    }
    holdNote_->setVisible(!unheld.isEmpty());
    // The text is set even when the list is empty, which does no harm since the note is then
    // hidden. Passing both values to one arg call keeps a percent sign in the first from being
    // taken for a place marker.
    holdNote_->setText(QStringLiteral(
        "This desktop cannot run a hold of %1, so Zindle offers the shortcuts it can: hold %2 to dictate.")
            .arg(unheld.join(QStringLiteral(", ")), shortcutLabel(app_.heldShortcut)));
    setupGuide_->setEnabled(!session);
    volumeRow_->setEnabled(!session);
    // The switch is locked while a project is active, since projects need history to stay on.
    history_->toggle()->setEnabled(!library_.activeProjectID->has_value());

    auto* status = static_cast<QHBoxLayout*>(shortcutStatus_->layout());
    // The line is rebuilt on each refresh because its symbol, colour and text all change together.
    // takeAt hands over the layout item but leaves the widget a child of the container, so each
    // has to be disposed of separately.
    while (QLayoutItem* item = status->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater acts on a later turn, and without hiding it the old line could still be
            // painted beside the new one.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const bool working = app_.hotkeyActive;
    const BrandColor colour = working ? BrandTheme::accentText : BrandTheme::muted;
    status->addWidget(themedSymbol(
        working ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle"), 13, colour));
    // The reason is long: it wraps rather than widen the page past a small window.
    const QString problem = app_.hotkeyProblem;
    // An active shortcut wins over any reported problem; next comes the app's own reason, and the
    // general sentence is used only when that reason is empty.
    QLabel* line = textLabel(working ? QStringLiteral("Shortcut is active")
            : !problem.isEmpty()     ? problem
                                     : QStringLiteral("Shortcut is unavailable: it needs an X11 session with the "
                                                          "XInput2 and XTest extensions"),
        12, QFont::Normal, colour);
    line->setWordWrap(true);
    status->addWidget(line, 1);
}

} // namespace zindle
