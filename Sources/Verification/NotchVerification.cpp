// The notch hub check: a fixed script of hub states, snapshots and renders, judged against the hub's own layout.

#include "Verification/InterfaceVerification.h"

#include "AppStore/AppStore.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/SessionState.h"
#include "Feedback/MediaClock.h"
#include "Hub/HubGeometry.h"
#include "Hub/NativeNotchStrip.h"
#include "Hub/RecordingPanel.h"
#include "Kit/BrandMark.h"
#include "Kit/VoiceSignatureView.h"
#include "Verification/VerificationContext.h"
#include "Verification/VerificationSupport.h"
#include "Views/MainView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zindle {

namespace {

using Snapshot = QJsonObject;

std::optional<double> number(const Snapshot& snapshot, const QString& key)
{
    const QJsonValue value = snapshot.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// Keeps a missing key apart from a false one, in the same way as number().
std::optional<bool> flag(const Snapshot& snapshot, const QString& key)
{
    const QJsonValue value = snapshot.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// A missing key compares unequal to both true and false, so a misspelt or dropped key fails the
// check even where false is expected.
bool is(const Snapshot& snapshot, const QString& key, bool expected)
{
    return flag(snapshot, key) == expected;
}

// Compares exactly, with no tolerance; a missing number equals nothing.
bool equals(const Snapshot& snapshot, const QString& key, double expected)
{
    return number(snapshot, key) == expected;
}

// Two files that cannot be opened compare as equal, so the frame comparison in record() does not
// take a pair of failed renders for movement.
std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void writeIconSet(const QString& folder)
{
    QDir().mkpath(folder);
    for (const int size : {16, 32, 128, 256, 512}) {
        for (const int scale : {1, 2}) {
            const QString name =
                QStringLiteral("icon_%1x%1%2.png").arg(size).arg(scale == 2 ? QStringLiteral("@2x") : QString());
            BrandMark::bitmap(size * scale, true).save(QDir(folder).filePath(name), "PNG");
        }
    }
}

// What the script saw of the hub, and its verdict on it.
struct NotchObservations
{
    // The script fills these snapshots as it goes. One that was never taken stays empty, and
    // checks made through is() or equals() then fail on it.
    Snapshot idle;
    Snapshot opening;
    Snapshot hover;
    Snapshot clipboardOpen;
    Snapshot recording;
    Snapshot released;
    Snapshot cleaning;
    Snapshot saved;
    // Goes into the report only; the verdict uses the flags that showResult() derives from the
    // same snapshot.
    Snapshot recovery;
    Snapshot dismissed;
    Snapshot inserted;
    QJsonObject wavePerformance;
    // The flags start as false and the counts as 0, so a step that did not run counts as failed.
    bool popupRemainsOpen = false;
    bool fileDumpReplacesClipboard = false;
    bool micClosesClipboard = false;
    bool leaveClosesClipboard = false;
    int visiblePixels = 0;
    int nextPixels = 0;
    int silencePixels = 0;
    bool framesDiffer = false;
    bool resultShown = false;
    bool compactCenteredResult = false;
    bool resultSurvivesRetraction = false;
    bool resultDismissed = false;

    // The mask grew while the compositor animated the reveal.
    bool compositorReveal() const
    {
        // Missing widths fall back to 0, and 0 < 0 is false, so they cannot pass for a growing
        // mask. Widths of 120 and then 300 pass while the compositor is animating; a reveal that
        // is complete at once gives equal widths and fails.
        const double maskOpening = number(opening, QStringLiteral("maskWidth")).value_or(0);
        const double maskHover = number(hover, QStringLiteral("maskWidth")).value_or(0);
        return is(opening, QStringLiteral("compositorAnimating"), true) && maskOpening < maskHover;
    }

    // The window keeps its width and place from the reveal to the recording: only the mask moves.
    bool stableCanvas() const
    {
        const auto same = [](const Snapshot& a, const Snapshot& b, const QString& key) {
            return number(a, key) == number(b, key);
        };
        // The width is compared over all three moments, the horizontal place only between hover
        // and recording.
        return same(opening, hover, QStringLiteral("width")) && same(hover, recording, QStringLiteral("width")) &&
            same(hover, recording, QStringLiteral("x"));
    }

    // One failed condition fails the whole script; the report's separate fields then show which
    // one it was.
    bool passed() const
    {
        // With a notch the right wing must be 68 - 4 = 64 wide, without one the full 68. A missing
        // or zero notch width counts as no notch.
        const std::optional<double> notchWidth = number(recording, QStringLiteral("notchWidth"));
        const double recordingRight = notchWidth && *notchWidth > 0 ? 68 - 4 : 68;
        // The glyph must leave more than 20 pixels in both voiced renders, and in silence more
        // than 45% of the first one's: with 200 visible pixels, at least 91. The width for
        // "Saved!" is asked from the hub's own measuring function, so it follows a change there,
        // whereas 84, 48, 68 and 0 are fixed here and must be changed together with the hub's
        // layout.
        return visiblePixels > 20 && nextPixels > 20 && silencePixels > 0.45 * visiblePixels && compactCenteredResult &&
            framesDiffer && resultShown && resultSurvivesRetraction && resultDismissed && stableCanvas() &&
            compositorReveal() && is(idle, QStringLiteral("visible"), false) &&
            is(hover, QStringLiteral("visible"), true) && equals(hover, QStringLiteral("left"), 84) &&
            equals(hover, QStringLiteral("right"), 48) && equals(recording, QStringLiteral("left"), 0) &&
            equals(recording, QStringLiteral("right"), recordingRight) &&
            is(recording, QStringLiteral("waveform"), true) && is(released, QStringLiteral("visible"), true) &&
            is(cleaning, QStringLiteral("visible"), true) && is(saved, QStringLiteral("visible"), true) &&
            equals(saved, QStringLiteral("right"), NotchWings::noticeWidth(QStringLiteral("Saved!"))) &&
            is(dismissed, QStringLiteral("visible"), false) && is(inserted, QStringLiteral("visible"), false) &&
            is(clipboardOpen, QStringLiteral("clipboardVisible"), true) && popupRemainsOpen &&
            fileDumpReplacesClipboard && micClosesClipboard && leaveClosesClipboard;
    }

    // Some keys differ from the field names, such as releasedWhileTranscribing for released. Of
    // the clipboard snapshot only the visibility flag is written, and nextPixels counts in the
    // verdict without having a key here.
    QJsonObject report() const
    {
        return {
            {QStringLiteral("passed"), passed()},
            {QStringLiteral("idle"), idle},
            {QStringLiteral("opening"), opening},
            {QStringLiteral("hover"), hover},
            {QStringLiteral("recording"), recording},
            {QStringLiteral("releasedWhileTranscribing"), released},
            {QStringLiteral("cleaning"), cleaning},
            {QStringLiteral("saved"), saved},
            {QStringLiteral("recovery"), recovery},
            {QStringLiteral("dismissedAfterSaved"), dismissed},
            {QStringLiteral("inserted"), inserted},
            {QStringLiteral("clipboardVisible"),
                flag(clipboardOpen, QStringLiteral("clipboardVisible")).value_or(false)},
            {QStringLiteral("popupRemainsOpen"), popupRemainsOpen},
            {QStringLiteral("fileDumpReplacesClipboard"), fileDumpReplacesClipboard},
            {QStringLiteral("micClosesClipboard"), micClosesClipboard},
            {QStringLiteral("leaveClosesClipboard"), leaveClosesClipboard},
            {QStringLiteral("compositorReveal"), compositorReveal()},
            {QStringLiteral("stableCanvas"), stableCanvas()},
            {QStringLiteral("wavePerformance"), wavePerformance},
            {QStringLiteral("visibleSignaturePixels"), visiblePixels},
            {QStringLiteral("animationFramesDiffer"), framesDiffer},
            {QStringLiteral("silenceSignaturePixels"), silencePixels},
            {QStringLiteral("resultShown"), resultShown},
            {QStringLiteral("compactCenteredResult"), compactCenteredResult},
            {QStringLiteral("resultSurvivesRetraction"), resultSurvivesRetraction},
            {QStringLiteral("resultDismissed"), resultDismissed},
        };
    }
};

// The script's run, with the hub it drives.
class NotchScript
{
public:
    NotchScript(VerificationContext& context, QString report)
        : context_(context),
          store_(context.store),
          report_(std::move(report)),
          hub_(context.hubSubjects(), context.hubServices(true), true)
    {
        // Puts the glyph on script time at 0 before the first step runs. By now all members are
        // initialised, glyphTime_ included, although it is declared after the hub.
        glyph().runOnScriptTime(glyphTime_);
    }

    Task<int> run();

private:
    Snapshot snapshot() const { return QJsonObject::fromVariantMap(hub_.verificationSnapshot()); }
    // Images land beside the report: with /tmp/notch.json, "silence.png" gives
    // /tmp/notch.silence.png.
    QString path(const QString& extension) const { return InterfaceVerification::siblingPath(report_, extension); }
    VoiceSignatureView& glyph() { return *hub_.strip().waveform(); }
    Task<void> pause(double seconds);
    Task<void> frames(int count, std::function<double(int)> level);
    void exportSignature(const QString& extension);
    Task<void> reveal();
    Task<void> hoverControls();
    Task<void> record();
    Task<void> endSession();
    Task<void> showResult();
    Task<void> insert();
    Task<void> renderWorkspace();

    // Held by reference, as is the store, so the context must outlive the script.
    VerificationContext& context_;
    AppStore& store_;
    const QString report_;
    RecordingPanel hub_;
    NotchObservations seen_;
    // The glyph's clock, which only the script moves: its renders are then the same however long the script's
    // frames and pauses really took, on a loaded machine too. The rest of the hub keeps real time.
    double glyphTime_ = 0;
};

// The step of the glyph's clock, in seconds. Verification::pause turns it into a 16 ms wait.
constexpr double frameSeconds = 0.016;

// Waits in real time for the hub, then moves the glyph's clock over the same span in small steps,
// so that the glyph animates through the pause and does not jump across it.
Task<void> NotchScript::pause(double seconds)
{
    co_await Verification::pause(seconds);
    // Rounding up keeps a step at or below 16 ms: 0.1 s is 6.25 frames and becomes 7 steps. A
    // pause of zero still makes one step, which avoids dividing by zero.
    const int count = std::max(1, int(std::ceil(seconds / frameSeconds)));
    const double start = glyphTime_;
    for (int i = 1; i <= count; ++i)
        glyph().runOnScriptTime(start + seconds * i / count);
    // Computed from the saved start, not summed up step by step, so rounding errors do not pile up
    // within a pause.
    glyphTime_ = start + seconds;
}

// Feeds one level per frame. The function is taken by value because it is called again after
// suspensions, when a caller's temporary may be gone.
Task<void> NotchScript::frames(int count, std::function<double(int)> level)
{
    for (int i = 0; i < count; ++i) {
        glyphTime_ += frameSeconds;
        // The sample is stamped with the new time before the glyph moves to that same time, so the
        // glyph finds the level of its own frame already there.
        context_.waveform.append(float(level(i)), glyphTime_);
        glyph().runOnScriptTime(glyphTime_);
        co_await Verification::pause(frameSeconds);
    }
}

void NotchScript::exportSignature(const QString& extension)
{
    // Only a preview hub's strip may export its glyph.
    if (hub_.preview())
        hub_.strip().waveform()->exportFrame(path(extension), 448, 224);
}

// The steps share one hub and one store, and they build on the state the step before left: the
// controls are hovered on the expanded hub, and the result is shown after the recovery phase.
// Changing their order changes what the snapshots mean.
Task<int> NotchScript::run()
{
    co_await reveal();
    co_await hoverControls();
    co_await record();
    co_await endSession();
    co_await showResult();
    co_await insert();
    // Written even when the checks failed, so that the observations can be looked at.
    const bool written = Verification::writeReport(report_, seen_.report());
    // Closed before the workspace is rendered, because that step changes the phase and message of
    // the store the hub was built on.
    hub_.close();
    if (!written)
        co_return 1;
    // Only produces an image; it has no part in the verdict, which is fixed by now.
    co_await renderWorkspace();
    co_return seen_.passed() ? 0 : 1;
}

Task<void> NotchScript::reveal()
{
    co_await pause(0.1);
    seen_.idle = snapshot();
    hub_.setExpanded(true);
    // Taken as the reveal starts: a stall of a loaded machine could let the 0.48 s reveal end before any later look.
    seen_.opening = snapshot();
    // Longer than the 0.48 s reveal, so the hover snapshot shows the hub at rest.
    co_await pause(0.6);
    seen_.hover = snapshot();
}

// The clipboard popup opens on hover and stays open while the pointer is on its way to it; the file dump's and the
// dictate button's hover close it, and so does the pointer's leaving.
Task<void> NotchScript::hoverControls()
{
    // The script uses control 0 for the clipboard, 1 for the file dump and 2 for the dictate
    // button.
    hub_.controlHovered(0, true);
    co_await pause(0.1);
    seen_.clipboardOpen = snapshot();
    // A point 40 to the right of and 80 below the popup's reported position, meant to lie inside
    // it.
    const double pointerX = number(seen_.clipboardOpen, QStringLiteral("clipboardX")).value_or(0) + 40;
    const double pointerY = number(seen_.clipboardOpen, QStringLiteral("clipboardY")).value_or(0) + 80;
    hub_.controlHovered(0, false);
    // The time is passed in, so the hub is told that a second has gone by without the script
    // waiting for it.
    hub_.updateClipboardPointer(QPointF(pointerX, pointerY), mediaTime() + 1);
    seen_.popupRemainsOpen = hub_.presentation().historyExpanded;

    hub_.controlHovered(1, true);
    co_await pause(0.1);
    // One snapshot serves both conditions, so the popup's closing and the file dump's opening are
    // seen at the same moment.
    const Snapshot fileDump = snapshot();
    seen_.fileDumpReplacesClipboard = is(fileDump, QStringLiteral("clipboardVisible"), false) &&
        is(fileDump, QStringLiteral("fileDumpVisible"), true);

    // Opens the clipboard again first; otherwise the dictate button would have nothing to close.
    hub_.controlHovered(0, true);
    hub_.controlHovered(2, true);
    co_await pause(0.1);
    seen_.micClosesClipboard = is(snapshot(), QStringLiteral("clipboardVisible"), false);

    hub_.controlHovered(0, true);
    const double leftAt = mediaTime();
    hub_.updateClipboardPointer(QPointF(-10000, -10000), leftAt);
    // The same far point a second time, stamped 0.2 s later: the pointer has not just left but
    // stayed away. Reading the presentation straight afterwards needs no pause, as the elapsed
    // time is in the argument.
    hub_.updateClipboardPointer(QPointF(-10000, -10000), leftAt + 0.2);
    seen_.leaveClosesClipboard = !hub_.presentation().historyExpanded;
}

// A voice, then a steady level and silence: the glyph moves from frame to frame and still shows in the quiet.
Task<void> NotchScript::record()
{
    store_.sessionState().phase = SessionPhase::preparing;
    co_await pause(0.2);
    store_.sessionState().phase = SessionPhase::recording;
    // The levels swing between 0.15 and 0.75: frame 0 gives 0.15, frame 9 about 0.75. Sixty frames
    // cover 0.96 s of the glyph's time.
    co_await frames(60, [](int i) { return 0.15 + 0.6 * std::abs(std::sin(0.18 * i)); });
    seen_.recording = snapshot();
    seen_.wavePerformance = QJsonObject::fromVariantMap(hub_.strip().wavePerformance());
    exportSignature(QStringLiteral("signature.png"));
    seen_.visiblePixels = hub_.renderStripForVerification(path(QStringLiteral("recording.png")));
    co_await frames(12, [](int) { return 0.6; });
    seen_.nextPixels = hub_.renderStripForVerification(path(QStringLiteral("recording-next.png")));
    // Compares the saved files byte for byte, so both renders must be on disk by now.
    seen_.framesDiffer =
        fileBytes(path(QStringLiteral("recording.png"))) != fileBytes(path(QStringLiteral("recording-next.png")));
    // 45 frames of 16 ms are 0.72 s of silence, time for the glyph to settle before its quiet
    // pixels are counted.
    co_await frames(45, [](int) { return 0.0; });
    seen_.silencePixels = hub_.renderStripForVerification(path(QStringLiteral("silence.png")));
    exportSignature(QStringLiteral("quiet-signature.png"));
}

Task<void> NotchScript::endSession()
{
    store_.sessionState().phase = SessionPhase::transcribing;
    co_await pause(0.65);
    seen_.released = snapshot();
    store_.sessionState().phase = SessionPhase::cleaning;
    co_await pause(0.1);
    seen_.cleaning = snapshot();
    // The notice is set before the phase, so whatever reacts to the new phase finds the text in
    // place. The same order is kept for "Saved!" below.
    store_.sessionState().overlayNotice = QStringLiteral("No speech");
    store_.sessionState().phase = SessionPhase::complete;
    co_await pause(0.55);
    // An image for the eye only; its pixel count is not used.
    hub_.renderStripForVerification(path(QStringLiteral("no-speech.png")));
    store_.sessionState().overlayNotice = QStringLiteral("Saved!");
    store_.sessionState().phase = SessionPhase::recovery;
    co_await pause(0.55);
    // Taken in the recovery phase, while "Saved!" is still up, since the verdict compares the
    // right wing with the width of that notice.
    seen_.saved = snapshot();
}

// The recovered text shows compact and centred under the hub, outlasts the hub's retraction and goes when
// dismissed.
Task<void> NotchScript::showResult()
{
    // The line breaks and bullets are there on purpose: the hub must report the text back
    // unchanged.
    const QString resultText = QStringLiteral("Could you review the design tomorrow?\n• 2 bananas\n• Milk");
    hub_.presentResult(resultText);
    // With the bare extension the image takes the report's own name, such as notch.png beside
    // notch.json.
    hub_.renderResultForVerification(path(QStringLiteral("png")));
    const Snapshot recovery = snapshot();
    seen_.recovery = recovery;
    seen_.resultShown = is(recovery, QStringLiteral("resultVisible"), true);
    const std::optional<double> resultWidth = number(recovery, QStringLiteral("resultWidth"));
    const std::optional<double> resultHeight = number(recovery, QStringLiteral("resultHeight"));
    // The two fallbacks differ, 0 and 1000, so that a snapshot without either value does not pass
    // as centred.
    const double centre = number(recovery, QStringLiteral("resultCenterX")).value_or(0);
    const double anchor = number(recovery, QStringLiteral("resultAnchorX")).value_or(1000);
    const QJsonValue shownText = recovery.value(QStringLiteral("resultText"));
    // Compact means at most 260 wide and 100 high; centred means less than 1 away from the anchor,
    // so 500.5 against 500 passes and 501 does not.
    seen_.compactCenteredResult = resultWidth && *resultWidth <= 260 && resultHeight && *resultHeight <= 100 &&
        std::abs(centre - anchor) < 1 && shownText.isString() && shownText.toString() == resultText;

    hub_.hide();
    // Outlasts the 0.48 s retraction, so the result is looked for when the hub itself has gone.
    co_await pause(0.65);
    seen_.resultSurvivesRetraction = is(snapshot(), QStringLiteral("resultVisible"), true);
    hub_.dismissResult();
    seen_.resultDismissed = is(snapshot(), QStringLiteral("resultVisible"), false);
    // Here the hub's own visibility matters: passed() requires it to be false after both the
    // hiding and the dismissal.
    seen_.dismissed = snapshot();
}

Task<void> NotchScript::insert()
{
    // The "Saved!" notice of endSession() must go first, or it would still be set when the phase
    // reaches complete again.
    store_.sessionState().overlayNotice = std::nullopt;
    store_.sessionState().phase = SessionPhase::preparing;
    co_await pause(0.65);
    store_.sessionState().phase = SessionPhase::complete;
    // The done state is held for 1.1 s and the hub then takes 0.48 s to retract.
    co_await pause(1.75);
    // Holding and retracting take 1.1 + 0.48 = 1.58 s, which leaves 0.17 s to spare in the pause
    // above. The hub must be hidden by now.
    seen_.inserted = snapshot();
}

// Shows the main window with a state in which models and permissions count as present. These
// values are set on the shared store and stay there after the return.
Task<void> NotchScript::renderWorkspace()
{
    MainView view(store_);
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(120, 120, 1100, 780);
    store_.section = QStringLiteral("Overview");
    store_.localModels().modelsInstalled = true;
    store_.microphoneAllowed = true;
    store_.accessibilityAllowed = true;
    store_.sessionState().phase = SessionPhase::idle;
    store_.sessionState().message = QStringLiteral("Design preview · Your real history is untouched.");
    // Has to be set before show(), which is when Qt reads it; the window then appears without
    // taking the focus.
    view.setAttribute(Qt::WA_ShowWithoutActivating);
    view.show();
    // The plain pause and not the script's own: the hub is closed, so its glyph need not be moved
    // along.
    co_await Verification::pause(0.6);
    view.grab().save(path(QStringLiteral("workspace.png")), "PNG");
    view.hide();
}

} // namespace

QString InterfaceVerification::siblingPath(const QString& reportPath, const QString& extension)
{
    // In /tmp/notch.json the slash is at 4 and the dot at 10, so "png" gives /tmp/notch.png. In
    // /tmp/run.1/report the last dot lies before the last slash, and in /tmp/.report it directly
    // follows it; both keep their name and get the extension appended. Without a slash the index
    // is -1, and the same comparison still holds.
    const qsizetype slash = reportPath.lastIndexOf(u'/');
    const qsizetype dot = reportPath.lastIndexOf(u'.');
    // Only a dot inside the last component, after its first character, starts an extension.
    const bool hasExtension = dot > slash + 1;
    return (hasExtension ? reportPath.left(dot) : reportPath) + u'.' + extension;
}

Task<int> InterfaceVerification::runNotch(VerificationContext& context, QString output)
{
    // Comes before the script is built, because the output path is moved into it on the next line.
    writeIconSet(InterfaceVerification::siblingPath(output, QStringLiteral("iconset")));
    NotchScript script(context, std::move(output));
    // The script is a local of this coroutine and is awaited here, so it outlives the steps that
    // use its members.
    co_return co_await script.run();
}

} // namespace zindle
