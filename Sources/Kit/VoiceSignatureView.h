#pragma once
// The animated voice glyph: the pixel glyph of a session's phase, with live voice bars fed from the WaveformSignal
// while recording. It runs a 60 Hz frame timer only while it is shown in a window, a session is under way and less
// motion is off; otherwise it draws one still frame for each change. The hub's strip, the window's recording pill and
// onboarding's practice card show it. A scripted check may instead move it on a clock of its own, frame by frame, so
// that what it draws does not depend on how fast the machine runs. Main thread.

#include "Core/SessionPhase.h"
#include "Kit/AccessibleDetails.h"
#include "Kit/PixelGlyph.h"

#include <QWidget>

#include <deque>
#include <optional>

class QTimer;

namespace zindle {

class WaveformSignal;

class VoiceSignatureView : public QWidget, public AccessibleDetails
{
    Q_OBJECT
public:
    explicit VoiceSignatureView(const WaveformSignal& signal, QWidget* parent = nullptr);

    SessionPhase phase() const { return phase_; }
    // Setting the phase, also to the same one, re-evaluates the frame timer; a new session starts with flat bars.
    void setPhase(SessionPhase phase);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion);
    // The first call stops the display clock for good and makes `time` the glyph's clock, starting a new animation
    // there; each later call is one frame at `time`, which the voice levels are read at too.
    void runOnScriptTime(double time);

    // Renders the glyph at `width` × `height` pixels into a PNG file; gives up silently. Frame statistics stay.
    void exportFrame(const QString& path, int width, int height) const;

    int renderedFrames() const { return renderedFrames_; }
    const std::deque<double>& frameIntervals() const { return frameIntervals_; }
    const PixelVoice& voice() const { return voice_; }
    bool animating() const;

    static QString labelOf(SessionPhase phase);
    static PixelGlyph::Mode modeOf(SessionPhase phase);

    QSize sizeHint() const override { return {56, 28}; }
    // An image, named for the phase it shows.
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double now() const;
    void updateClock();
    void requestFrame();
    void drawSignature(QPainter& painter, const QRectF& rect, double backingScale) const;
    void recordFrame();

    const WaveformSignal& signal_;
    SessionPhase phase_ = SessionPhase::idle;
    bool reduceMotion_ = false;
    QTimer* displayClock_;
    PixelVoice voice_;
    double lastFrame_;
    double started_;
    double modeStarted_;
    int renderedFrames_ = 0;
    std::deque<double> frameIntervals_;
    std::optional<double> previousFrame_;
    std::optional<double> scriptTime_;
};

} // namespace zindle
