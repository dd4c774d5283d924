/*
 * Bundles the controller, the desktop and a few stand-alone services for the interface checks. It
 * hands a hub its subjects and services, and on request wraps the real screens so that the primary
 * one reports a camera housing. The services refer to objects the context owns or was given, so it
 * has to outlive the hubs built from them.
 */
#include "Verification/VerificationContext.h"

#include "AppStore/AppStore.h"
#include "Commands/Files/FileDumpStore.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Platform/KeyboardTap.h"
#include "Platform/Screens.h"

namespace zindle {

namespace {

// A camera housing as a notched laptop has one: 200 × 32 in the middle of the top edge.
constexpr int housingWidth = 200;
constexpr int housingHeight = 32;

// The desktop's screens, with a housing in the primary screen's top edge.
class NotchedScreens final : public Screens
{
public:
    explicit NotchedScreens(Screens& real) : real_(real)
    {
        // Passes the change signal on, so that listeners of this wrapper hear of changes to the
        // real screens.
        connect(&real_, &Screens::changed, this, &Screens::changed);
    }

    std::vector<ScreenInfo> screens() const override
    {
        std::vector<ScreenInfo> list = real_.screens();
        for (ScreenInfo& screen : list) {
            if (!screen.primary)
                continue;
            const QRect area = screen.geometry;
            // QRect's centre is rounded down, hence the + 1: on a screen from 0 to 1919 the centre
            // is 959 and the housing starts at 860, which leaves 860 pixels on either side.
            screen.notch = QRect(area.center().x() - housingWidth / 2 + 1, area.top(), housingWidth, housingHeight);
        }
        return list;
    }
    QPoint pointer() const override { return real_.pointer(); }
    bool primaryButtonDown() const override { return real_.primaryButtonDown(); }
    void setInputRegion(QWindow* window, const QRegion& region) override { real_.setInputRegion(window, region); }
    void setShape(QWindow* window, const QRegion& region) override { real_.setShape(window, region); }
    bool compositing() const override { return real_.compositing(); }

private:
    Screens& real_;
};

} // namespace

// Members are initialised in the order the class declares them: the temporary folder exists before
// the settings path is formed in it, and settings and file desktop before the store that uses
// them.
VerificationContext::VerificationContext(AppStore& store, Desktop& desktop, QUrl modelHub)
    : store(store),
      app(store),
      desktop(desktop),
      modelHub(std::move(modelHub)),
      inserter(TextInserter::Services{*desktop.accessibility, *desktop.apps, *desktop.clipboard, *desktop.pasteKeys}),
      fileDumpSettings_(fileDumpFolder_.filePath(QStringLiteral("settings.json"))),
      fileDump_(std::make_unique<FileDumpStore>(fileDumpSettings_, fileDesktop_, false))
{}

// Defined here, where FileDumpStore and Screens are complete types, as the unique_ptr members need
// that to delete them.
VerificationContext::~VerificationContext() = default;

HubSubjects VerificationContext::hubSubjects() const
{
    return HubSubjects{store, store.session(), store.library()};
}

HubServices VerificationContext::hubServices(bool notched)
{
    Screens* screens = desktop.screens.get();
    if (notched) {
        // Built once and kept, so that hubs made earlier do not lose their screens when another
        // asks for a notch.
        if (!notchedScreens_)
            notchedScreens_ = std::make_unique<NotchedScreens>(*desktop.screens);
        screens = notchedScreens_.get();
    }
    // A copy counts as done only if the clipboard then reads back the same text. Choosing a
    // clipboard entry does nothing in these checks.
    return HubServices{*screens, waveform,
        [this](const QString& text) { return inserter.copy(text) && desktop.clipboard->text() == text; },
        [](const ClipboardEntry&) {}, fileDump_.get()};
}

bool VerificationContext::accessibilityTrusted() const
{
    return desktop.keyboard->unavailableReason().isEmpty() &&
        (!desktop.accessibilityBus || desktop.accessibilityBus->isEnabled());
}

std::optional<QString> VerificationContext::clipboardText() const
{
    QString text = desktop.clipboard->text();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace zindle
