/*
 * Draws a small capsule and chooses which of two children sits in it. refresh reads the session,
 * swaps the children, sets the accessible texts and asks for a repaint; it runs once at
 * construction, then when the phase, the device-action flag or the interface changes. paintEvent
 * takes its colours from the theme at each painting, so no colour is kept here.
 */
#include "Views/RecordingPill.h"

#include "AppStore/AppShared.h"
#include "AppStore/SessionState.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/VoiceSignatureView.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QPainter>
#include <QPainterPath>

namespace zindle {

namespace {

// Centred in the fixed 68 × 46 widget: 8 + 52 + 8 and 8 + 30 + 8. The margin holds the shadow and
// the signature's overhang.
constexpr QRectF capsule(8, 8, 52, 30);

// The phases with work under way. A phase not listed, complete among them, shows the symbol
// instead of the signature.
bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

} // namespace

RecordingPill::RecordingPill(AppShared& app, const WaveformSignal& waveform, QWidget* parent)
    : QWidget(parent), app_(app)
{
    AccessibleDetails::install();
    setFixedSize(68, 46);
    setAttribute(Qt::WA_TranslucentBackground);
    signature_ = new VoiceSignatureView(waveform, this);
    // 56 wide in a 52-wide capsule: the signature overhangs it by 2 on each side.
    signature_->setGeometry(6, 9, 56, 28);
    symbol_ = themedSymbol(QStringLiteral("text.bubble"), 10, BrandTheme::muted);
    symbol_->setParent(this);
    // Centred on the capsule: 22 + 12 is 34, half of 68, and 11 + 12 is 23, half of 46.
    symbol_->setGeometry(22, 11, 24, 24);
    symbol_->setAlignment(Qt::AlignCenter);
    watch(this, [this] { refresh(); }, app.sessionState().phase, app.sessionState().sessionIsDeviceAction);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, [this] { refresh(); });
    refresh();
}

void RecordingPill::refresh()
{
    const SessionPhase phase = app_.sessionState().phase;
    // Both visibilities come from the same test, so exactly one child is shown; their areas
    // overlap.
    signature_->setVisible(active(phase));
    symbol_->setVisible(!active(phase));
    if (active(phase)) {
        signature_->setPhase(phase);
        signature_->setReduceMotion(InterfaceEnvironment::current().reduceMotion());
    } else if (phase == SessionPhase::complete) {
        setThemedSymbol(symbol_, QStringLiteral("checkmark"), BrandTheme::accentText);
    } else {
        setThemedSymbol(symbol_, QStringLiteral("text.bubble"), BrandTheme::muted);
    }
    setAccessibleName(app_.sessionTitle());
    setAccessibleDescription(app_.sessionState().sessionIsDeviceAction
            ? QStringLiteral("Release the command key to run. Escape cancels.")
            : QStringLiteral("Release the recording key to insert. Escape cancels."));
    // Needed even when the phase is the same: after a change of theme or transparency, the capsule
    // is redrawn with the new colours here.
    update();
}

void RecordingPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A radius of half the height, 15, turns both ends into semicircles.
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // A soft shadow one point below the capsule.
    painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 15));
    if (InterfaceEnvironment::current().reduceTransparency())
        painter.fillPath(shape, BrandTheme::background.current());
    else
        painter.fillPath(shape, BrandTheme::surface.current(0.65));
    QLinearGradient border(capsule.topLeft(), capsule.bottomRight());
    border.setColorAt(0, BrandTheme::accent.current(0.42));
    border.setColorAt(0.5, BrandTheme::surface2.current(0.12));
    border.setColorAt(1, BrandTheme::accent.current(0.28));
    QPainterPath inner;
    // The pen is 0.5 wide and centred on its path, so an inset of 0.25 puts the border's outer
    // edge exactly on the capsule's edge. The radius follows the inset height: 29.5 / 2 = 14.75.
    const QRectF inset = capsule.adjusted(0.25, 0.25, -0.25, -0.25);
    inner.addRoundedRect(inset, inset.height() / 2, inset.height() / 2);
    painter.strokePath(inner, QPen(QBrush(border), 0.5));
}

} // namespace zindle
