#pragma once
// The strip: the black band that grows out of a notch (away from one, a black capsule beside the hub's tab) and
// carries the hub's controls: the clipboard and file-dump buttons on the left, the dictate or stop button, the live
// voice glyph, a tone or command symbol and a short notice on the right, and the route emblem that peeks out at the
// left. Its visible width is revealed by a path that follows the wing widths the layout decides, animated over
// 0.48 s. With it: NotchIcon, the strip's symbol button; HubTabView, the invisible drag handle over the liquid hub;
// HubMoveActions, the three accessible "Move to" actions; NotchOutline, the notch-shaped path. Main thread.

#include "Core/SessionPhase.h"
#include "Core/WritingStyle.h"
#include "Hub/HubGeometry.h"
#include "Hub/HubPresentation.h"
#include "Hub/HubServices.h"
#include "Kit/AccessibleDetails.h"

#include <QPainterPath>
#include <QPushButton>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace zindle {

class VoiceSignatureView;
class WaveformSignal;

namespace NotchOutline {
// The housing's outline for a rectangle with its top at 0: the top corners flare out into the screen edge, the
// bottom corners are rounded.
QPainterPath path(const QRectF& rect);
} // namespace NotchOutline

struct HubMoveActions
{
    std::function<void(const HubPlacement::Spot&)> move;

    static QStringList names(); // "Move to notch", "Move to left edge", "Move to right edge"
    // Runs the action of that name; false when it is unknown or nothing listens.
    bool perform(const QString& name) const;
    bool toNotch() const;
    bool toLeft() const;
    bool toRight() const;

private:
    bool moveTo(const HubPlacement::Spot& spot) const;
};

class NotchIcon : public QPushButton, public AccessibleDetails
{
    Q_OBJECT
public:
    NotchIcon(const QString& label, const QString& symbol, std::function<void()> action, QWidget* parent = nullptr);

    std::function<void(bool)> hover;
    HubMoveActions* moveActions = nullptr; // offered to assistive technology when set

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    bool accessiblePressable() const override { return true; }
    bool accessiblePress() override;
    QStringList accessibleActions() const override;
    bool performAccessibleAction(const QString& name) override;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setSymbolSize(double size);

    QString symbol_;
};

class HubTabView : public QWidget, public AccessibleDetails
{
    Q_OBJECT
public:
    HubTabView();

    std::function<void()> press;
    HubMoveActions moveActions;
    std::optional<HubEdge> edge;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    bool accessiblePressable() const override { return true; }
    bool accessiblePress() override;
    QStringList accessibleActions() const override { return HubMoveActions::names(); }
    bool performAccessibleAction(const QString& name) override { return moveActions.perform(name); }
};

class NativeNotchStrip : public QWidget
{
    Q_OBJECT
public:
    NativeNotchStrip(HubSubjects subjects, HubPresentation& state, const WaveformSignal& signal);

    std::function<void(int, bool)> controlHover;
    HubMoveActions moveActions;

    void refresh();
    // Reveals the wings of `motion.to`, animated from the path on screen when `animated`.
    void reveal(const NotchMotion& motion, bool animated);
    // The revealed outline, in strip coordinates, as it stands now.
    QPainterPath currentPath() const;
    bool revealAnimating() const;
    QVariantMap wavePerformance() const;

    NotchIcon* clipboardButton() const { return clipboard_; }
    NotchIcon* fileDumpButton() const { return fileDump_; }
    NotchIcon* micButton() const { return mic_; }
    NotchIcon* stopButton() const { return stop_; }
    QLabel* feedbackLabel() const { return feedback_; }
    QLabel* toneSymbol() const { return toneSymbol_; }
    QLabel* visitingEmblem() const { return visitingEmblem_; }
    VoiceSignatureView* waveform() const { return waveform_; }
    QWidget* rightHost() const { return rightHost_; }

    // Told the outline after every change, so the window can take clicks and be shaped by it.
    std::function<void(const QPainterPath&)> revealed;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DictationTone currentTone() const;
    SessionPhase currentPhase() const;
    void showRoute();
    void placeHosts();
    void showToneOrCommand(bool toneShown, bool command);
    void showFeedback(bool shown, bool toneShown);
    void showVoice(bool shown);
    void fadeInVoice();
    void showDictateOrStop(bool voiceShown, bool feedbackShown);
    QPainterPath pathFor(NotchWings wings) const;
    void advanceReveal();
    // Clips the controls to the outline as it stands, repaints, and tells `revealed`.
    void outlineMoved();
    void clipChildren();

    HubSubjects subjects_;
    HubPresentation& state_;
    QWidget* leftHost_;
    QWidget* rightHost_;
    NotchIcon* clipboard_;
    NotchIcon* fileDump_;
    NotchIcon* mic_;
    NotchIcon* stop_;
    VoiceSignatureView* waveform_;
    QLabel* visitingEmblem_;
    QLabel* toneSymbol_;
    QLabel* feedback_;
    bool showingWaveform_ = false;
    std::optional<NotchMotion> revealMotion_;
    NotchWings revealTo_;
    QTimer* revealClock_;
};

} // namespace zindle
