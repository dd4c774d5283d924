/*
 * Each double keeps its state in plain public fields that a test sets or reads, and the methods
 * here turn that state into what the app would see from a real desktop. Calls from the app are
 * counted or recorded, and a refusal flag makes them fail. Calls from the test change the state
 * first and then run the stored handler or emit the signal, so a listener that asks back already
 * finds the new state. makeFakeDesktop() joins the doubles into one Desktop and keeps a typed
 * pointer to each.
 */
#include "FakeDesktop.h"

namespace zindle::testing {

// Callers hold mutex_ already. The call is counted before any refusal, so failed attempts show in
// `calls` too, and an unavailable store is reported as such even when it is also locked.
void FakeSecretStore::check(bool allowPrompt)
{
    ++calls;
    if (unavailable)
        throw SecretFailure(SecretFailure::Kind::unavailable, 2, QStringLiteral("The keyring is not available."));
    if (locked && !allowPrompt)
        throw SecretFailure(SecretFailure::Kind::locked, 1, QStringLiteral("The keyring is locked."));
    locked = false;
}

std::optional<QByteArray> FakeSecretStore::read(const QString& service, const QString& account, bool allowPrompt)
{
    QMutexLocker lock(&mutex_);
    check(allowPrompt);
    const QString key = service + QLatin1Char('/') + account;
    // A missing item is told apart from a stored empty secret, which comes back as an empty array.
    if (!items.contains(key))
        return std::nullopt;
    return items.value(key);
}

void FakeSecretStore::write(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt)
{
    QMutexLocker lock(&mutex_);
    check(allowPrompt);
    items.insert(service + QLatin1Char('/') + account, secret);
}

void FakeSecretStore::remove(const QString& service, const QString& account)
{
    QMutexLocker lock(&mutex_);
    // Removing may not prompt, so a locked store throws here instead of being unlocked.
    check(false);
    items.remove(service + QLatin1Char('/') + account);
}

bool FakeKeyboardTap::start(Handler handler)
{
    if (refuse)
        return false;
    ++starts;
    handler_ = std::move(handler);
    return true;
}

void FakeKeyboardTap::stop()
{
    handler_ = nullptr;
}

// The key state is updated before the handler runs, so a handler that calls isKeyDown() sees this
// very event applied. A repeated key-down adds no second entry. With no handler the event counts
// as passed on.
bool FakeKeyboardTap::send(KeyEvent event)
{
    flags = event.flags;
    if (event.type == KeyEvent::Type::keyDown && !keysDown.contains(event.key))
        keysDown.append(event.key);
    if (event.type == KeyEvent::Type::keyUp)
        keysDown.removeAll(event.key);
    return handler_ ? handler_(event) : true;
}

bool FakeKeyboardTap::press(std::int64_t key, std::uint64_t flagsAfter, bool isRepeat)
{
    return send({KeyEvent::Type::keyDown, key, flagsAfter, isRepeat});
}

bool FakeKeyboardTap::release(std::int64_t key, std::uint64_t flagsAfter)
{
    return send({KeyEvent::Type::keyUp, key, flagsAfter, false});
}

bool FakeKeyboardTap::changeModifiers(std::int64_t key, std::uint64_t flagsAfter)
{
    // A modifier event does not say whether the key went down or up, so this is judged from the
    // flags: 0 to 4 within the mask is a press, 12 to 4 a release. A key already held is taken as
    // released. The comparison needs the old `flags`, which is why they are replaced only
    // afterwards.
    if (flagsAfter != 0 && !keysDown.contains(key) &&
        (flagsAfter & ModifierFlags::mask) > (flags & ModifierFlags::mask))
        keysDown.append(key);
    else
        keysDown.removeAll(key);
    flags = flagsAfter;
    return handler_ ? handler_({KeyEvent::Type::modifiersChanged, key, flagsAfter, false}) : true;
}

// A failed start throws before anything changes: it is not counted, and an earlier `deliver_`
// stays in place.
MicrophoneFormat FakeMicrophone::start(Deliver deliver)
{
    if (!present)
        throw MicrophoneFailure(QStringLiteral("No microphone is connected."));
    if (refusesStart)
        throw MicrophoneFailure(QStringLiteral("The microphone could not be opened."));
    ++starts;
    lost = false;
    deliver_ = std::move(deliver);
    return format;
}

void FakeMicrophone::speak(std::span<const float> samples)
{
    // After loseInput() the callback is still held but gets no samples until start() clears
    // `lost`.
    if (deliver_ && !lost)
        deliver_(samples);
}

void FakeMicrophone::loseInput()
{
    lost = true;
    Q_EMIT configurationChanged();
}

void FakeMicrophone::switchInput(quint32 device)
{
    format.device = device;
    Q_EMIT configurationChanged();
}

namespace {
class SavedText final : public Clipboard::Contents
{
public:
    explicit SavedText(QString text) : text(std::move(text)) {}
    QString text;
};
} // namespace

std::shared_ptr<const Clipboard::Contents> FakeClipboard::save()
{
    return std::make_shared<SavedText>(text_);
}

// `contents` must come from save(), since the cast to SavedText is unchecked. Only the text was
// kept, so it returns under the default type, and the change count rises as for any other copy.
void FakeClipboard::restore(const std::shared_ptr<const Contents>& contents)
{
    ++restores;
    replace(static_cast<const SavedText&>(*contents).text);
}

bool FakeClipboard::setText(const QString& text)
{
    if (refusesWrites)
        return false;
    replace(text);
    return true;
}

void FakeClipboard::replace(const QString& text, QStringList types)
{
    text_ = text;
    types_ = std::move(types);
    // Counts every replacement, even by the same text.
    ++changes_;
    Q_EMIT changed();
}

void FakeClipboard::copyFromOtherApp(const QString& text, QStringList types)
{
    replace(text, std::move(types));
}

bool FakeRunningApps::activate(const RunningApp& app)
{
    bringToFront(app);
    return true;
}

void FakeRunningApps::bringToFront(const RunningApp& app)
{
    front = app;
    Q_EMIT frontmostChanged();
}

void FakeScreens::replace(std::vector<ScreenInfo> screens)
{
    list = std::move(screens);
    Q_EMIT changed();
}

void FakeSystemEvents::setOnline(bool available)
{
    online = available;
    Q_EMIT networkChanged(available);
}

bool FakeOpener::record(const QString& what)
{
    // Recorded before the answer is given, so refused requests are listed as well.
    opened << what;
    return accepts;
}

Task<bool> FakeAccessibilityBus::enable()
{
    ++enables;
    if (!refuses)
        switchTo(true);
    // The answer is the resulting state, not whether this call changed it: a bus that is already
    // on gives true even when `refuses` is set.
    co_return enabled;
}

void FakeAccessibilityBus::switchTo(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    Q_EMIT changed();
}

FakeDesktop makeFakeDesktop()
{
    FakeDesktop fake;
    auto secrets = std::make_unique<FakeSecretStore>();
    auto keyboard = std::make_unique<FakeKeyboardTap>();
    auto microphone = std::make_unique<FakeMicrophone>();
    auto sound = std::make_unique<FakeSoundOutput>();
    auto clipboard = std::make_unique<FakeClipboard>();
    auto apps = std::make_unique<FakeRunningApps>();
    auto screens = std::make_unique<FakeScreens>();
    auto appearance = std::make_unique<FakeAppearance>();
    auto system = std::make_unique<FakeSystemEvents>();
    auto opener = std::make_unique<FakeOpener>();
    auto accessibilityBus = std::make_unique<FakeAccessibilityBus>();
    // The plain pointers are taken before ownership moves into `desktop`. Moving a unique_ptr
    // leaves its object where it is, so they still hold after the struct is returned.
    fake.secrets = secrets.get();
    fake.keyboard = keyboard.get();
    fake.microphone = microphone.get();
    fake.sound = sound.get();
    fake.clipboard = clipboard.get();
    fake.apps = apps.get();
    fake.screens = screens.get();
    fake.appearance = appearance.get();
    fake.system = system.get();
    fake.opener = opener.get();
    fake.accessibilityBus = accessibilityBus.get();
    fake.desktop.secrets = std::move(secrets);
    fake.desktop.keyboard = std::move(keyboard);
    fake.desktop.microphone = std::move(microphone);
    fake.desktop.sound = std::move(sound);
    fake.desktop.clipboard = std::move(clipboard);
    fake.desktop.apps = std::move(apps);
    fake.desktop.screens = std::move(screens);
    fake.desktop.appearance = std::move(appearance);
    fake.desktop.system = std::move(system);
    fake.desktop.opener = std::move(opener);
    fake.desktop.accessibilityBus = std::move(accessibilityBus);
    return fake;
}

} // namespace zindle::testing
