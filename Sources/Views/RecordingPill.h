#pragma once
// The recording pill: a 68 × 46 capsule that shows what the session is doing, the live voice signature while it is
// under way, a check mark once it is complete and a speech bubble otherwise, on glass (or an opaque fill with less
// transparency). It reads the session's state and acts on nothing; one accessible element named for the session. Main
// thread.

#include "Core/SessionPhase.h"
#include "Kit/AccessibleDetails.h"

#include <QWidget>

namespace zindle {

class AppShared;
class SymbolView;
class VoiceSignatureView;
class WaveformSignal;

class RecordingPill final : public QWidget, public AccessibleDetails
{
    Q_OBJECT
public:
    RecordingPill(AppShared& app, const WaveformSignal& waveform, QWidget* parent = nullptr);

    VoiceSignatureView* signature() const { return signature_; }
    SymbolView* symbol() const { return symbol_; }
    QSize sizeHint() const override { return {68, 46}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Client; }
    bool accessibleChildrenHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    AppShared& app_;
    VoiceSignatureView* signature_;
    SymbolView* symbol_;
};

} // namespace zindle
