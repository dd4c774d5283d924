#pragma once
// Stand-ins for every desktop service, each recording what the app asked of it and letting a test play the
// desktop's part. makeFakeDesktop() gives a Desktop of them; the typed pointers stay valid for its life.

#include "Platform/AccessibilityBus.h"
#include "Platform/Appearance.h"
#include "Platform/Clipboard.h"
#include "Platform/Desktop.h"
#include "Platform/KeyboardTap.h"
#include "Platform/Microphone.h"
#include "Platform/Opener.h"
#include "Platform/RunningApps.h"
#include "Platform/Screens.h"
#include "Platform/SecretStore.h"
#include "Platform/SoundOutput.h"
#include "Platform/SystemEvents.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QUrl>

#include <map>

namespace zindle::testing {

class FakeSecretStore final : public SecretStore
{
public:
    std::optional<QByteArray> read(const QString& service, const QString& account, bool allowPrompt) override;
    void write(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override;
    void remove(const QString& service, const QString& account) override;
    void onServiceStarted(std::function<void()> started) override { started_ = std::move(started); }
    // The keyring service comes onto the bus, as the desktop tells it.
    void startService()
    {
        unavailable = false;
        if (started_)
            started_();
    }

    // A locked keyring refuses every call that may not prompt; one that may prompt unlocks it.
    bool locked = false;
    bool unavailable = false;
    int calls = 0;
    QMap<QString, QByteArray> items; // "service/account" -> secret

private:
    void check(bool allowPrompt);
    mutable QMutex mutex_;
    std::function<void()> started_;
};

class FakeKeyboardTap final : public KeyboardTap
{
public:
    bool start(Handler handler) override;
    void stop() override;
    bool isHealthy() const override { return bool(handler_) && healthy; }
    QString unavailableReason() const override { return refuse ? QStringLiteral("No keyboard here.") : QString(); }
    void setSwallowable(std::vector<KeyChord> chords) override { swallowable = std::move(chords); }
    void tapNeutralKey() override { ++neutralTaps; }
    bool isKeyDown(std::int64_t key) const override { return keysDown.contains(key); }
    std::uint64_t currentFlags() const override { return flags; }
    bool canHold(const KeyChord& chord) const override { return !holdsChordsOnly || chord.key != 0; }

    // Plays an event as the desktop would; returns the handler's answer (true: passed on).
    bool send(KeyEvent event);
    bool press(std::int64_t key, std::uint64_t flagsAfter = 0, bool isRepeat = false);
    bool release(std::int64_t key, std::uint64_t flagsAfter = 0);
    bool changeModifiers(std::int64_t key, std::uint64_t flagsAfter);

    bool refuse = false;
    bool healthy = true;
    // As on Plasma 6: a modifier held alone is not reported held.
    bool holdsChordsOnly = false;
    int starts = 0;
    int neutralTaps = 0;
    std::uint64_t flags = 0;
    QList<std::int64_t> keysDown;
    std::vector<KeyChord> swallowable;

private:
    Handler handler_;
};

class FakeMicrophone final : public Microphone
{
public:
    MicrophoneFormat currentFormat() const override { return present ? format : MicrophoneFormat{0, 0, 0}; }
    MicrophoneFormat start(Deliver deliver) override;
    void stop() override { deliver_ = nullptr; }
    bool isRecording() const override { return bool(deliver_) && !lost; }
    bool hasInput() const override { return present; }
    QString unavailableReason() const override { return present ? QString() : absentReason; }

    // Delivers samples as the audio thread would (here on the caller's thread).
    void speak(std::span<const float> samples);
    // The input in use stops delivering (unplugged, or the server dropped it), and says so.
    void loseInput();
    // The desktop's default input becomes another one.
    void switchInput(quint32 device);

    bool present = true;
    QString absentReason = QStringLiteral("No microphone is connected.");
    bool refusesStart = false; // present, but opening it fails
    bool lost = false;
    MicrophoneFormat format{16000, 1, 7};
    int starts = 0;

private:
    Deliver deliver_;
};

class FakeSoundOutput final : public SoundOutput
{
public:
    void play(const QByteArray& wav, float volume) override { played.append({wav, volume}); }
    void stopAll() override { ++stops; }
    std::optional<float> volume() const override { return level; }
    bool setVolume(float volume) override
    {
        if (takesChanges)
            level = volume;
        return takesChanges;
    }
    std::optional<bool> isMuted() const override { return muted; }
    bool setMuted(bool muted) override
    {
        if (takesChanges)
            this->muted = muted;
        return takesChanges;
    }

    QList<std::pair<QByteArray, float>> played;
    int stops = 0;
    std::optional<float> level = 0.5f;
    std::optional<bool> muted = false;
    bool takesChanges = true; // false: the output refuses every change
};

class FakeClipboard final : public Clipboard
{
public:
    QString text() const override { return text_; }
    QStringList types() const override { return types_; }
    quint64 changeCount() const override { return changes_; }
    std::shared_ptr<const Contents> save() override;
    void restore(const std::shared_ptr<const Contents>& contents) override;
    bool setText(const QString& text) override;

    // Another app copies text, offered in `types`, or reads what the clipboard holds.
    void copyFromOtherApp(const QString& text, QStringList types = {QStringLiteral("text/plain")});
    void fetchFromOtherApp() { Q_EMIT fetched(); }

    int restores = 0;
    bool refusesWrites = false;

private:
    void replace(const QString& text, QStringList types = {QStringLiteral("text/plain")});

    QString text_;
    QStringList types_;
    quint64 changes_ = 0;
};

class FakeRunningApps final : public RunningApps
{
public:
    std::optional<RunningApp> frontmost() const override { return front; }
    std::vector<RunningApp> running() const override { return apps; }
    qint64 ownPid() const override { return 1; }
    bool activate(const RunningApp& app) override;

    void bringToFront(const RunningApp& app);

    std::optional<RunningApp> front;
    std::vector<RunningApp> apps;
};

class FakeScreens final : public Screens
{
public:
    std::vector<ScreenInfo> screens() const override { return list; }
    QPoint pointer() const override { return pointerAt; }
    bool primaryButtonDown() const override { return buttonDown; }
    void setInputRegion(QWindow* window, const QRegion& region) override
    {
        inputRegions[window] = region;
        ++inputRegionWrites;
    }
    void setShape(QWindow* window, const QRegion& region) override { shapes[window] = region; }
    bool compositing() const override { return compositor; }

    // Replaces the screens, as plugging or unplugging does.
    void replace(std::vector<ScreenInfo> screens);

    std::vector<ScreenInfo> list{{QStringLiteral("test"), QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000), 1, {}, true,
        Screens::idOfName(QStringLiteral("test"))}};
    QPoint pointerAt{800, 500};
    bool buttonDown = false;
    bool compositor = true;
    std::map<QWindow*, QRegion> inputRegions;
    int inputRegionWrites = 0;
    std::map<QWindow*, QRegion> shapes;
};

class FakeAppearance final : public Appearance
{
public:
    bool prefersDark() const override { return dark; }
    bool reducesMotion() const override { return lessMotion; }
    bool reducesTransparency() const override { return lessTransparency; }

    bool dark = false;
    bool lessMotion = false;
    bool lessTransparency = false;
};

class FakeSystemEvents final : public SystemEvents
{
public:
    bool networkAvailable() const override { return online; }
    void setOnline(bool available);

    bool online = true;
};

class FakeOpener final : public Opener
{
public:
    bool openUrl(const QUrl& url) override { return record(url.toString()); }
    bool openFolder(const QString& path) override { return record(QStringLiteral("folder:") + path); }
    bool openSettings(const QString& page) override { return record(QStringLiteral("settings:") + page); }
    bool openApplication(const QString& desktopId) override { return record(QStringLiteral("app:") + desktopId); }

    QStringList opened;
    bool accepts = true;

private:
    bool record(const QString& what);
};

class FakeAccessibilityBus final : public AccessibilityBus
{
public:
    bool isEnabled() const override { return enabled; }
    Task<bool> enable() override;

    // Another program switches the bus.
    void switchTo(bool on);

    bool enabled = true;
    bool refuses = false; // the desktop keeps the bus off
    int enables = 0;
};

struct FakeDesktop
{
    Desktop desktop;
    FakeSecretStore* secrets;
    FakeKeyboardTap* keyboard;
    FakeMicrophone* microphone;
    FakeSoundOutput* sound;
    FakeClipboard* clipboard;
    FakeRunningApps* apps;
    FakeScreens* screens;
    FakeAppearance* appearance;
    FakeSystemEvents* system;
    FakeOpener* opener;
    FakeAccessibilityBus* accessibilityBus;
};

FakeDesktop makeFakeDesktop();

} // namespace zindle::testing
