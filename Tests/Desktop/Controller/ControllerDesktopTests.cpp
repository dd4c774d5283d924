// The real program on the headless desktop: Zindle started with a settings file and an own OpenRouter key in the
// real keyring, a GTK editor in front, Alt held while speech plays into the virtual microphone. A loopback server
// plays the cloud's recogniser and cleanup, checks that the audio arrived, and the cleaned text must stand in the
// editor. The hub is on screen while Alt is held and leaves after. The notes survive a restart, encrypted, and a
// start removes what a save killed halfway left behind. A password field of any toolkit hears nothing. Without an
// accessibility bus, a sound server or a keyring, with a recogniser or cleanup that fails or is slow, with a stream
// that breaks after its words, or with a clipboard owner that never answers, the app stays usable and keeps the
// words it recognised. A sound server that comes back is used again, and a monitor of the speakers is never
// recorded. With CONTROLLER_SCREENSHOTS set to a folder, the screen is saved there while the hub shows.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>

#include "Linux/Secrets/SecretServiceStore.h"
#include "Storage/AppPaths.h"
#include "Storage/HistoryStore.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"
#include "Support/Net/WebSocket.h"

#include "Desktop/Browsers.h"
#include "Desktop/PrivateSoundServer.h"
#include "Desktop/ZindleDesktop.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/SpeechServices.h"

// After Qt's headers: Xlib's macros would break them.
#include "Linux/X11/X11Clipboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

constexpr char altKeycode[] = "64";

// What the loopback recogniser heard: the length of the audio and how loud it was.
struct HeardAudio
{
    double seconds = 0;
    double rms = 0;
};

HeardAudio measure(const QByteArray& requestBody)
{
    const QJsonObject body = QJsonDocument::fromJson(requestBody).object();
    const QByteArray wav = QByteArray::fromBase64(body[u"input_audio"].toObject()[u"data"].toString().toLatin1());
    // A 16-bit mono file at 16 kHz with the 44-byte header that the app writes.
    if (wav.size() <= 44)
        return {};
    const auto* samples = reinterpret_cast<const qint16*>(wav.constData() + 44);
    const qsizetype count = (wav.size() - 44) / 2;
    double sum = 0;
    for (qsizetype index = 0; index < count; ++index)
        sum += double(samples[index]) * samples[index];
    return {double(count) / 16000, std::sqrt(sum / double(count)) / 32768};
}

QByteArray completion(const QString& text)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, text}};
    const QJsonObject choice{{u"message"_s, message}, {u"finish_reason"_s, u"stop"_s}};
    return QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

QString standardOutputOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The ids of the mapped and viewable windows of that title, override-redirect ones included.
QStringList viewableWindows(const QString& title)
{
    return standardOutputOf(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^%1$").arg(title)})
        .split(u'\n', Qt::SkipEmptyParts);
}

// Whether the liquid hub has come out of its edge: its window stays mapped at rest, a sliver at the top edge, so
// this counts the rows that it draws.
bool hubIsOut()
{
    const QStringList hubs = viewableWindows(QStringLiteral("Zindle hub"));
    if (hubs.size() != 1)
        return false;
    QRect frame;
    const QString shell = standardOutputOf(
        QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), hubs.first()});
    for (const QString& line : shell.split(u'\n')) {
        const QString value = line.section(u'=', 1);
        if (line.startsWith(u"X="))
            frame.moveLeft(value.toInt());
        else if (line.startsWith(u"Y="))
            frame.moveTop(value.toInt());
        else if (line.startsWith(u"WIDTH="))
            frame.setWidth(value.toInt());
        else if (line.startsWith(u"HEIGHT="))
            frame.setHeight(value.toInt());
    }
    // Its middle column, against the desktop behind its lower corner: at rest only the sliver's few rows differ, out
    // the body's and the glyph's do.
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    if (image.isNull())
        return false;
    const QColor behind = image.pixelColor(0, image.height() - 1);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        drawn += image.pixelColor(image.width() / 2, y) != behind ? 1 : 0;
    return drawn >= 20;
}

void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("CONTROLLER_SCREENSHOTS");
    if (!folder.isEmpty())
        standardOutputOf(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), folder + u'/' + name + QStringLiteral(".png")});
}

class ControllerDesktop : public ZindleDesktop
{
protected:
    void SetUp() override
    {
        ZindleDesktop::SetUp();
        if (HasFatalFailure())
            return;
        server.route("POST", u"/api/v1/audio/transcriptions", [this](const LoopbackRequest& request) {
            heard.push_back(measure(request.body));
            keysSeen.push_back(request.header("Authorization"));
            return LoopbackResponse::json(QJsonDocument(QJsonObject{{u"text"_s, spoken.takeFirst()}}).toJson());
        });
        server.route("POST", u"/api/v1/chat/completions", [this](const LoopbackRequest& request) {
            prompts.push_back(QJsonDocument::fromJson(request.body)
                    .object()[u"messages"]
                    .toArray()
                    .first()
                    .toObject()[u"content"]
                    .toString());
            return LoopbackResponse::json(completion(cleaned.takeFirst()));
        });
        writeSettings();
        storeKey();
    }

    void writeSettings()
    {
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(QLatin1StringView("mode"), QStringLiteral("api"));
        settings.setString(QLatin1StringView("endpoint.openrouter"), server.url().toString(QUrl::RemovePath));
        settings.setBoolean(QLatin1StringView("soundEnabled"), false);
    }

    void storeKey() { keychain.write(KeychainAccount::openRouterKey, QByteArrayLiteral("sk-or-test-key"), true); }

    // The cleanup service answers each request only after `pause`.
    void answerCleanupAfter(std::chrono::seconds pause)
    {
        server.route("POST", u"/api/v1/chat/completions", [pause](const LoopbackRequest&) {
            LoopbackResponse slow = LoopbackResponse::json(completion(QStringLiteral("Too late.")));
            slow.pause = pause;
            return slow;
        });
    }

    // Zindle still answers: a second start brings its window forward.
    bool zindleAnswers()
    {
        const qsizetype since = output.size();
        QProcess second;
        second.start(zindleProgram(), {});
        return runUntil([&] { return second.state() == QProcess::NotRunning; }, 20s) &&
            awaitOutput(u"Window requested", since) && zindle.state() == QProcess::Running;
    }

    bool refocusEditor()
    {
        return runUntil(
            [&] {
                run(QStringLiteral("wmctrl"), {QStringLiteral("-a"), QStringLiteral("note.txt")});
                const std::optional<InsertionTarget> target = runTask(inserter->capture());
                return target && target->pid == editor.processId();
            },
            30s);
    }

    QString speechFile(const QString& words)
    {
        const QString path = folder.filePath(QStringLiteral("speech.wav"));
        EXPECT_TRUE(run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, words}));
        return path;
    }

    // Starts a program and waits until a password field of it has the keyboard.
    // `typed`, when given, is typed into the field until it is known as a password field: GTK 4 tells an entry that
    // hides its text from a plain one only by the masked text it shows.
    bool openPasswordField(QProcess& process, const Launch& launch, const QString& typed = {})
    {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(launch.program, launch.arguments);
        return runUntil(
            [&] {
                // Browsers show their window from a child process of their own: any app in front but Zindle will do.
                const qint64 front = frontmostPid();
                if (front == 0 || front == zindle.processId())
                    return false;
                if (runTask(inserter->passwordFieldFocused()))
                    return true;
                if (!typed.isEmpty())
                    run(QStringLiteral("xdotool"), {QStringLiteral("type"), typed});
                return false;
            },
            60s);
    }

    // What the field with the keyboard holds, as the accessibility bus reads it.
    QString focusedValue()
    {
        const ElementRef focused = runTask(inserter->focusedElement());
        return focused ? runTask(focused->value()).value_or(QString()) : QString();
    }

    // Holds Alt for the length of `sound` and lets go, running `whileHeld` once the session has begun; true once
    // the session has ended, as the output says.
    bool holdAltOver(const QString& sound, const std::function<void()>& whileHeld = {})
    {
        const qsizetype since = output.size();
        run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)});
        const bool began = awaitOutput(u"Dictation phase: preparing", since);
        if (began && whileHeld)
            whileHeld();
        run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), sound});
        run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)});
        return began &&
            runUntil(
                [&] {
                    const QStringView after = QStringView(output).mid(since);
                    return after.contains(u"Dictation phase: idle") || after.contains(u"Dictation phase: complete") ||
                        after.contains(u"Dictation phase: recovery") || after.contains(u"Dictation phase: failed");
                },
                60s);
    }

    SecretServiceStore secrets;
    KeychainStore keychain{secrets};
    LoopbackServer server;
    QStringList spoken;
    QStringList cleaned;
    QStringList prompts; // the system instructions of each cleanup
    std::vector<HeardAudio> heard;
    QList<QByteArray> keysSeen;
};

TEST_F(ControllerDesktop, ADictationReachesTheEditorAndItsNoteSurvivesARestartEncrypted)
{
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();

    spoken = {QStringLiteral("um the meeting moved to tuesday afternoon")};
    cleaned = {QStringLiteral("The meeting moved to Tuesday afternoon.")};
    dictate(speechFile(QStringLiteral("the meeting moved to tuesday afternoon")));
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("The meeting moved to Tuesday afternoon.")),
        QStringLiteral("The meeting moved to Tuesday afternoon."))
        << output.toStdString();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_GT(heard[0].seconds, 1.0);
    EXPECT_GT(heard[0].rms, 0.01) << "the recording was silent";
    EXPECT_EQ(keysSeen.value(0), QByteArrayLiteral("Bearer sk-or-test-key"));
    EXPECT_TRUE(prompts.value(0).contains(u"Mousepad")) << "the cloud prompt names the destination";

    // A restart reads the first note back, so the second one joins it in the file.
    stopZindle();
    startZindle();
    // Zindle shows its window when it starts; the user goes back to the editor.
    ASSERT_TRUE(refocusEditor());
    spoken = {QStringLiteral("and bring the quarterly figures")};
    cleaned = {QStringLiteral(" And bring the quarterly figures.")};
    dictate(speechFile(QStringLiteral("and bring the quarterly figures")));
    EXPECT_EQ(valueOnceItShows(
                  field, QStringLiteral("The meeting moved to Tuesday afternoon. And bring the quarterly figures.")),
        QStringLiteral("The meeting moved to Tuesday afternoon. And bring the quarterly figures."))
        << output.toStdString();
    stopZindle();

    HistoryStore notes(AppPaths::historyFile(), keychain);
    const NoteLibrary library = notes.load(false);
    ASSERT_EQ(library.transcripts.size(), 2u);
    EXPECT_EQ(library.transcripts[0].text, QStringLiteral("And bring the quarterly figures."));
    EXPECT_EQ(library.transcripts[1].text, QStringLiteral("The meeting moved to Tuesday afternoon."));
    // The raw text is what was heard, before the filler is taken out.
    EXPECT_EQ(library.transcripts[1].raw, QStringLiteral("um the meeting moved to tuesday afternoon"));
    QFile file(AppPaths::historyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray sealed = file.readAll();
    for (const char* word : {"meeting", "Tuesday", "tuesday", "quarterly", "figures"})
        EXPECT_FALSE(sealed.contains(word)) << word << " stands in the notes file in the clear";
}

// A run killed while it saves leaves its unfinished copy beside the file, a sealed copy of the whole library, and a
// settings write one of the settings; only their owner may read them, and the next start removes them.
TEST_F(ControllerDesktop, AStartRemovesTheCopiesThatKilledSavesLeftBehind)
{
    // A library of some megabytes, so that each save takes a while; a copy made elsewhere makes the app save it.
    NoteLibrary large;
    for (int index = 0; index < 4000; ++index) {
        Transcript note;
        note.id = QUuid::createUuid();
        note.date = QDateTime::currentDateTimeUtc();
        note.raw = note.text = QString(500, QChar(u'a' + index % 26));
        note.appName = QStringLiteral("Mousepad");
        large.transcripts.push_back(note);
    }
    AppPaths::createMissingFolders(AppPaths::root());
    HistoryStore notes(AppPaths::historyFile(), keychain);
    notes.load(false);
    notes.save(large);

    const QDir data = QFileInfo(AppPaths::historyFile()).dir();
    const auto copies = [&] {
        return data.entryList({QStringLiteral(".history.encrypted.*.tmp")}, QDir::Files | QDir::Hidden);
    };
    // A save on a fast disk is over in a few milliseconds, so one copy may come and go between two looks: each run
    // is given copy after copy until a look finds a save under way.
    for (int attempt = 0; attempt < 5 && copies().isEmpty(); ++attempt) {
        startZindle();
        for (int copy = 0; copy < 20 && copies().isEmpty(); ++copy) {
            ASSERT_TRUE(clipboard->setText(QStringLiteral("copied elsewhere %1.%2").arg(attempt).arg(copy)));
            runUntil([&] { return !copies().isEmpty(); }, 1s);
        }
        ::kill(pid_t(zindle.processId()), SIGKILL);
        zindle.waitForFinished(5000);
    }
    const QStringList killed = copies();
    ASSERT_FALSE(killed.isEmpty()) << "no kill came while the app saved";
    for (const QString& name : killed)
        EXPECT_EQ(QFile::permissions(data.filePath(name)) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    const QString settingsCopy =
        QFileInfo(SettingsFile::standardPath()).dir().filePath(QStringLiteral(".settings.json.Qw3rTy.tmp"));
    const QString unrelated = data.filePath(QStringLiteral(".history.encrypted.backup"));
    for (const QString& path : {settingsCopy, unrelated}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left behind");
    }

    startZindle();
    EXPECT_TRUE(copies().isEmpty()) << copies().join(u' ').toStdString();
    EXPECT_FALSE(QFile::exists(settingsCopy));
    EXPECT_TRUE(QFile::exists(unrelated)) << "a file that no save of ours made stays";
    stopZindle();
    EXPECT_EQ(HistoryStore(AppPaths::historyFile(), keychain).load(false).transcripts.size(), large.transcripts.size());
}

// A password field of each toolkit: a GTK entry that hides its text, a Qt line edit in password mode, and a password
// input in Chromium and in Firefox. One that has the keyboard when Alt goes down, or that the focus moves into before
// Alt comes up, hears nothing: no recording goes to the recogniser, no word is typed, copied or kept.
TEST_F(ControllerDesktop, PasswordFieldsHearTypeCopyAndKeepNothing)
{
    // Enough answers for every dictation below, should any of them reach the services.
    spoken = QStringList(5, QStringLiteral("my password is swordfish"));
    cleaned = QStringList(5, QStringLiteral("My password is swordfish."));
    startZindle();
    const QString speech = speechFile(QStringLiteral("my password is swordfish"));
    ASSERT_TRUE(clipboard->setText(QStringLiteral("copied before")));
    const std::pair<Launch, QString> fields[] = {
        {{QStringLiteral("zenity"), {QStringLiteral("--password")}}, QStringLiteral("x")},
        {{QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {QStringLiteral("password")}}, {}},
        {chromiumLaunch(folder.path(), pageAddress(folder.path(), QStringLiteral("<input type=password autofocus>"))),
            {}},
        {firefoxLaunch(folder.path(), pageAddress(folder.path(), QStringLiteral("<input type=password autofocus>"))),
            {}},
    };
    for (const auto& [launch, typed] : fields) {
        SCOPED_TRACE(launch.program.toStdString());
        QProcess field;
        ASSERT_TRUE(openPasswordField(field, launch, typed)) << inserter->focusDiagnostic().toStdString();
        const QString before = focusedValue();
        const qsizetype since = output.size();
        EXPECT_TRUE(holdAltOver(speech)) << output.mid(since).toStdString();
        EXPECT_FALSE(output.mid(since).contains(u"Dictation phase: recording")) << output.mid(since).toStdString();
        EXPECT_EQ(focusedValue(), before);
        field.kill();
        field.waitForFinished(5000);
    }

    // From the editor into a password field while Alt is held.
    const ElementRef editorField = openEditor();
    ASSERT_TRUE(editorField);
    QProcess password;
    const qsizetype since = output.size();
    EXPECT_TRUE(holdAltOver(speech, [&] {
        EXPECT_TRUE(awaitOutput(u"Dictation phase: recording", since));
        EXPECT_TRUE(
            openPasswordField(password, {QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {QStringLiteral("password")}}));
    })) << output.mid(since).toStdString();
    EXPECT_TRUE(output.mid(since).contains(u"Dictation phase: idle")) << output.mid(since).toStdString();
    EXPECT_EQ(focusedValue(), QString());
    password.kill();
    password.waitForFinished(5000);
    EXPECT_EQ(runTask(editorField->value()), QString());

    EXPECT_TRUE(server.requestsFor(u"/api/v1/audio/transcriptions").isEmpty()) << "a recording reached the recogniser";
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied before"));
    stopZindle();
    HistoryStore notes(AppPaths::historyFile(), keychain);
    for (const Transcript& note : notes.load(false).transcripts)
        EXPECT_FALSE(note.raw.contains(u"swordfish")) << "a note was kept";
}

TEST_F(ControllerDesktop, TheHubIsOnScreenWhileAltIsHeldAndLeavesAfterTheText)
{
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    ASSERT_EQ(viewableWindows(QStringLiteral("Zindle hub")).size(), 1) << "the hub rests at its edge";
    EXPECT_FALSE(hubIsOut()) << "the hub is out before any dictation";
    spoken = {QStringLiteral("see you soon")};
    cleaned = {QStringLiteral("See you soon.")};
    const QString speech = speechFile(QStringLiteral("see you soon"));

    const qsizetype since = output.size();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    const bool recording = awaitOutput(u"Dictation phase: recording", since);
    const bool shown = runUntil([] { return hubIsOut(); }, 10s);
    if (recording)
        run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), speech});
    screenshot(QStringLiteral("hub-while-alt-is-held"));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    ASSERT_TRUE(recording) << output.toStdString();
    EXPECT_TRUE(shown) << "no hub while recording";
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("See you soon.")), QStringLiteral("See you soon."));
    EXPECT_TRUE(runUntil([] { return !hubIsOut(); }, 15s)) << "the hub stays out after the dictation";
    EXPECT_EQ(frontmostPid(), editor.processId()) << "the hub took the focus";
    stopZindle();
}

TEST_F(ControllerDesktop, EscapeWhileHoldingLeavesNothingBehind)
{
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    const qsizetype since = output.size();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    const bool recording = awaitOutput(u"Dictation phase: recording", since);
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    const bool cancelled = awaitOutput(u"Dictation phase: idle", since);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    ASSERT_TRUE(recording && cancelled) << output.toStdString();
    // Let a late release or a late answer show itself, if there were one.
    runUntil([] { return false; }, 1s);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(runTask(field->value()), QString());
    stopZindle();
}

TEST_F(ControllerDesktop, WithoutATextFieldTheTextIsOnTheClipboard)
{
    startZindle();
    spoken = {QStringLiteral("call the plumber on friday")};
    cleaned = {QStringLiteral("Call the plumber on Friday.")};
    const qsizetype since = output.size();
    dictate(speechFile(QStringLiteral("call the plumber on friday")));
    EXPECT_TRUE(awaitOutput(u"Dictation phase: recovery", since)) << output.toStdString();
    EXPECT_TRUE(runUntil([&] { return clipboard->text() == u"Call the plumber on Friday."; }, 10s))
        << clipboard->text().toStdString();
    stopZindle();
}

TEST_F(ControllerDesktop, ASpokenEditChangesTheSelection)
{
    startZindle();
    const ElementRef field = openEditor(QStringLiteral("See you at 3 pm."));
    ASSERT_TRUE(field);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")}));
    // The editor selects on a later turn of its own loop; the dictation must find the selection at its start.
    ASSERT_TRUE(runUntil([&] { return runTask(field->selectedText()) == u"See you at 3 pm."; }, 10s));
    spoken = {QStringLiteral("make that four")};
    cleaned = {QString()};
    dictate(speechFile(QStringLiteral("make that four")));
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("See you at 4:00 pm.")), QStringLiteral("See you at 4:00 pm."))
        << output.toStdString();
    EXPECT_TRUE(server.requestsFor(u"/api/v1/chat/completions").isEmpty()) << "a simple edit needs no model";
    stopZindle();
}

TEST_F(ControllerDesktop, WithoutAnAccessibilityBusTheDictationIsCopied)
{
    startZindle({QStringLiteral("AT_SPI_BUS_ADDRESS=unix:path=") + folder.filePath(QStringLiteral("no-bus"))});
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    spoken = {QStringLiteral("the parcel arrives tomorrow")};
    cleaned = {QStringLiteral("The parcel arrives tomorrow.")};
    const qsizetype since = output.size();
    dictate(speechFile(QStringLiteral("the parcel arrives tomorrow")));
    EXPECT_TRUE(awaitOutput(u"Dictation phase: recovery", since)) << output.toStdString();
    EXPECT_TRUE(runUntil([&] { return clipboard->text() == u"The parcel arrives tomorrow."; }, 10s))
        << clipboard->text().toStdString();
    EXPECT_EQ(runTask(field->value()), QString()) << "nothing reached the editor without the bus";
    EXPECT_TRUE(zindleAnswers());
    stopZindle();
}

// Past the cleanup's deadline, or when the service fails, the words go in as the rules left them.
TEST_F(ControllerDesktop, ASlowOrDeadCleanupServiceStillDeliversTheWords)
{
    answerCleanupAfter(4s);
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    spoken = {QStringLiteral("um send the invoice today")};
    dictate(speechFile(QStringLiteral("send the invoice today")));
    EXPECT_EQ(
        valueOnceItShows(field, QStringLiteral("send the invoice today")), QStringLiteral("send the invoice today"))
        << output.toStdString();

    server.route("POST", u"/api/v1/chat/completions",
        [](const LoopbackRequest&) { return LoopbackResponse::text("unavailable", 503); });
    spoken = {QStringLiteral("and the receipt")};
    dictate(speechFile(QStringLiteral("and the receipt")));
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("send the invoice today and the receipt")),
        QStringLiteral("send the invoice today and the receipt"))
        << output.toStdString();
    EXPECT_EQ(server.requestsFor(u"/api/v1/chat/completions").size(), 2) << "each dictation asked the cloud once";
    stopZindle();

    HistoryStore notes(AppPaths::historyFile(), keychain);
    const NoteLibrary library = notes.load(false);
    ASSERT_GE(library.transcripts.size(), 2u);
    EXPECT_EQ(library.transcripts[0].text, QStringLiteral("and the receipt"));
    EXPECT_EQ(library.transcripts[1].text, QStringLiteral("send the invoice today"));
}

// The words go only into the field that had the keyboard when Alt went down. When that editor is closed before the
// release, or a terminal takes the focus while Alt is held, they are copied and kept in the notes, and the terminal
// now in front receives nothing: its shell reads an empty line.
TEST_F(ControllerDesktop, WordsGoOnlyIntoTheFieldOfThePressOrAreCopied)
{
    startZindle();
    const QString line = folder.filePath(QStringLiteral("line"));
    QProcess terminal;
    terminal.setStandardOutputFile(QProcess::nullDevice());
    terminal.setStandardErrorFile(QProcess::nullDevice());
    const auto openTerminal = [&] {
        QFile::remove(line);
        terminal.start(QStringLiteral("xfce4-terminal"),
            {QStringLiteral("--disable-server"), QStringLiteral("-x"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("read line; printf %s \"$line\" > '%1'; sleep 600").arg(line)});
        ASSERT_TRUE(terminal.waitForStarted());
    };
    // Until the terminal has the keyboard and its field can be captured, as Zindle's release would capture it.
    const auto terminalInFront = [&] {
        return runUntil(
            [&] {
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(terminal.processId()), QStringLiteral("windowactivate")});
                const std::optional<InsertionTarget> target = runTask(inserter->capture());
                return target && target->pid == terminal.processId();
            },
            60s);
    };
    const QString words = QStringLiteral("Ship the parcel on Monday.");
    const QString sound = speechFile(QStringLiteral("ship the parcel on monday"));
    struct Case
    {
        const char* name;
        bool terminalBehind;
    };
    for (const Case& move : {Case{"the editor closed", true}, Case{"a terminal in front", false}}) {
        SCOPED_TRACE(move.name);
        if (move.terminalBehind)
            openTerminal();
        const ElementRef field = openEditor();
        ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
        spoken = {words};
        cleaned = {words};
        ASSERT_TRUE(clipboard->setText(QStringLiteral("before")));
        const qsizetype since = output.size();
        ASSERT_TRUE(holdAltOver(sound, [&] {
            // The recording begins once the press has captured its field.
            EXPECT_TRUE(awaitOutput(u"Dictation phase: recording", since));
            if (move.terminalBehind) {
                editor.kill();
                editor.waitForFinished(5000);
            } else {
                openTerminal();
            }
            EXPECT_TRUE(terminalInFront());
        })) << output.toStdString();
        EXPECT_GE(output.indexOf(u"Dictation phase: recovery", since), 0) << output.toStdString();
        EXPECT_TRUE(runUntil([&] { return clipboard->text() == words; }, 10s)) << clipboard->text().toStdString();
        if (!move.terminalBehind)
            EXPECT_EQ(runTask(field->value()), QString()) << "the editor was not in front at the release";

        ASSERT_TRUE(terminalInFront());
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(runUntil([&] { return QFile::exists(line); }, 30s));
        QFile read(line);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), QByteArray()) << "the terminal received the words";
        terminal.kill();
        terminal.waitForFinished(5000);
        editor.kill();
        editor.waitForFinished(5000);
    }
    stopZindle();
    const NoteLibrary library = HistoryStore(AppPaths::historyFile(), keychain).load(false);
    ASSERT_GE(library.transcripts.size(), 2u);
    EXPECT_EQ(library.transcripts[0].text, words);
    EXPECT_EQ(library.transcripts[1].text, words);
}

// A logout while the cleanup is still out keeps the words in the notes as they were recognised, and one while Alt
// is held ends the app as cleanly as any other.
TEST_F(ControllerDesktop, ALogoutDuringADictationKeepsItsWordsAndEndsCleanly)
{
    answerCleanupAfter(30s);
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    spoken = {QStringLiteral("um file the expense report")};
    dictate(speechFile(QStringLiteral("file the expense report")));
    ASSERT_TRUE(runUntil([&] { return server.requestsFor(u"/api/v1/chat/completions").size() == 1; }, 60s))
        << output.toStdString();
    stopZindle();
    const NoteLibrary library = HistoryStore(AppPaths::historyFile(), keychain).load(false);
    ASSERT_FALSE(library.transcripts.empty()) << output.toStdString();
    EXPECT_EQ(library.transcripts[0].raw, QStringLiteral("um file the expense report")) << output.toStdString();

    startZindle();
    ASSERT_TRUE(refocusEditor());
    const qsizetype since = output.size();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    const bool recording = awaitOutput(u"Dictation phase: recording", since);
    stopZindle();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    EXPECT_TRUE(recording) << output.toStdString();
}

TEST_F(ControllerDesktop, AStreamThatBreaksAfterItsFinalWordsStillDeliversAndKeepsThem)
{
    DeepgramLoopback service{server, QStringLiteral("dg-key")};
    service.answers = false;
    {
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(QLatin1StringView("endpoint.deepgram"), server.url().toString(QUrl::RemovePath));
        settings.setString(QLatin1StringView("streamingProvider"), QStringLiteral("deepgram"));
        settings.setBoolean(QLatin1StringView("streamingSpeech"), true);
        settings.setBoolean(QLatin1StringView("cleanup"), false);
    }
    keychain.write(KeychainAccount::deepgramKey, QByteArrayLiteral("dg-key"), true);
    // The tests after this one dictate without streaming.
    const auto streamingOff = qScopeGuard([&] {
        SettingsFile settings(SettingsFile::standardPath());
        for (const char* key : {"endpoint.deepgram", "streamingProvider", "streamingSpeech", "cleanup"})
            settings.remove(QLatin1StringView(key));
        keychain.remove(KeychainAccount::deepgramKey);
    });
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();

    // The service answers the close with its final words, then drops the connection before its closing message,
    // resets it, or sends a message larger than any dictation.
    const std::function<void()> faults[] = {
        [&] {
            ASSERT_TRUE(awaitDelivered(*service.peer));
            service.peer->abort();
        },
        [&] { resetConnection(*service.peer); },
        [&] { service.sayRaw(QByteArray(qsizetype(WebSocket::largestMessage) + 1, ' ')); },
    };
    QStringList words{QStringLiteral("Ship the parcel on Monday."), QStringLiteral("And the invoice."),
        QStringLiteral("Then the receipt.")};
    for (qsizetype index = 0; index < words.size(); ++index) {
        const qsizetype closes = service.messages.size();
        dictate(speechFile(words[index]));
        ASSERT_TRUE(runUntil([&] { return service.messages.size() == closes + 1; }, 30s)) << output.toStdString();
        service.say(DeepgramLoopback::finalResult(words[index], 0));
        faults[index]();
        EXPECT_EQ(valueOnceItShows(field, words.mid(0, index + 1).join(u' ')), words.mid(0, index + 1).join(u' '))
            << output.toStdString();
    }

    // The stream resets while the user still speaks: what it had recognised is delivered at once.
    const QString sound = speechFile(QStringLiteral("and the label"));
    const qsizetype since = output.size();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    EXPECT_TRUE(awaitOutput(u"Dictation phase: recording", since)) << output.toStdString();
    const qsizetype heard = service.samplesReceived;
    EXPECT_TRUE(run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), sound}));
    ASSERT_TRUE(runUntil([&] { return service.peer && service.samplesReceived > heard + 8000; }, 30s));
    service.say(DeepgramLoopback::finalResult(QStringLiteral("And the label."), 0));
    resetConnection(*service.peer);
    ASSERT_TRUE(awaitOutput(u"The speech stream ended early", since)) << output.toStdString();
    // The text goes in once Alt is up.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    words << QStringLiteral("And the label.");
    EXPECT_EQ(valueOnceItShows(field, words.join(u' ')), words.join(u' ')) << output.toStdString();
    EXPECT_TRUE(server.requestsFor(u"/api/v1/audio/transcriptions").isEmpty());
    stopZindle();

    HistoryStore notes(AppPaths::historyFile(), keychain);
    const NoteLibrary library = notes.load(false);
    ASSERT_GE(library.transcripts.size(), 4u);
    for (qsizetype index = 0; index < words.size(); ++index)
        EXPECT_EQ(library.transcripts[std::size_t(index)].text, words[words.size() - 1 - index]) << index;
    EXPECT_TRUE(service.violations.isEmpty()) << service.violations.join(u"; ").toStdString();
}

TEST_F(ControllerDesktop, ARecogniserThatCannotBeReachedFailsTheSessionAndTheNextOneWorks)
{
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    server.route("POST", u"/api/v1/audio/transcriptions", [](const LoopbackRequest&) {
        LoopbackResponse cut = LoopbackResponse::json("{}");
        cut.cutAfter = 0;
        return cut;
    });
    qsizetype since = output.size();
    dictate(speechFile(QStringLiteral("this one is lost in the network")));
    EXPECT_TRUE(awaitOutput(u"Dictation phase: failed", since)) << output.toStdString();
    EXPECT_EQ(runTask(field->value()), QString());

    server.route("POST", u"/api/v1/audio/transcriptions", [](const LoopbackRequest&) {
        return LoopbackResponse::json(QJsonDocument(QJsonObject{{u"text"_s, u"back again"_s}}).toJson());
    });
    cleaned = {QStringLiteral("Back again.")};
    since = output.size();
    dictate(speechFile(QStringLiteral("back again")));
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("Back again.")), QStringLiteral("Back again."))
        << output.toStdString();
    stopZindle();
}

TEST_F(ControllerDesktop, WithoutASoundServerAHeldAltRecordsNothingAndTheAppAnswers)
{
    startZindle({QStringLiteral("PULSE_SERVER=unix:") + folder.filePath(QStringLiteral("no-sound"))});
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    runUntil([] { return false; }, 1s);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    EXPECT_FALSE(output.contains(u"Dictation phase: recording")) << output.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(zindleAnswers());
    stopZindle();
}

// The microphone goes, and the server falls back to the speakers' monitor, which must never be recorded; then the
// sound server crashes and comes back, as PulseAudio or PipeWire's server for it does.
TEST_F(ControllerDesktop, ASoundServerThatComesBackIsUsedAgainAndItsMonitorNever)
{
    PrivateSoundServer sound(folder.path());
    ASSERT_TRUE(sound.start());
    // Zindle and the sounds that the test plays go to the test's own server.
    const QByteArray desktopServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", sound.address().toUtf8());
    const auto desktopsAgain = qScopeGuard([&] { qputenv("PULSE_SERVER", desktopServer); });
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);

    const auto holdAlt = [&] {
        const qsizetype since = output.size();
        EXPECT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
        return since;
    };
    const auto releaseAlt = [&] {
        EXPECT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    };
    // Without the microphone the default source is a monitor of a sink.
    spoken = {QStringLiteral("what the speakers play")};
    ASSERT_TRUE(sound.control({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    qsizetype since = holdAlt();
    EXPECT_EQ(messageOnceItShows(QStringLiteral("No microphone is connected.")),
        QStringLiteral("No microphone is connected."));
    EXPECT_TRUE(run(QStringLiteral("paplay"),
        {QStringLiteral("-d"), QStringLiteral("speakers"), speechFile(QStringLiteral("what the speakers play"))}));
    releaseAlt();
    EXPECT_LT(output.indexOf(u"Dictation phase: recording", since), 0) << output.toStdString();

    // The server goes, and comes back with its microphone.
    sound.kill();
    since = holdAlt();
    EXPECT_EQ(messageOnceItShows(QStringLiteral("The sound system is not running.")),
        QStringLiteral("The sound system is not running."));
    releaseAlt();
    EXPECT_LT(output.indexOf(u"Dictation phase: recording", since), 0) << output.toStdString();

    ASSERT_TRUE(sound.start());
    ASSERT_TRUE(refocusEditor());
    spoken = {QStringLiteral("the sound is back")};
    cleaned = {QStringLiteral("The sound is back.")};
    // The first hold after the server's return may come before Zindle has reconnected; it says so, and the next works.
    const QString back = speechFile(QStringLiteral("the sound is back"));
    ASSERT_TRUE(runUntil(
        [&] {
            const qsizetype before = holdAlt();
            const bool recording =
                runUntil([&] { return output.indexOf(u"Dictation phase: recording", before) >= 0; }, 3s) &&
                run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), back});
            releaseAlt();
            return recording;
        },
        30s))
        << output.toStdString();
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("The sound is back.")), QStringLiteral("The sound is back."))
        << output.toStdString();

    EXPECT_EQ(heard.size(), 1u) << "only the dictation with a microphone was transcribed";
    stopZindle();
}

// An X client that takes the clipboard and never answers a request for it, as an app that hangs does. It counts the
// requests that reach it.
class SilentClipboardOwner
{
public:
    SilentClipboardOwner() : display_(XOpenDisplay(nullptr))
    {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        XFlush(display_);
    }
    ~SilentClipboardOwner() { XCloseDisplay(display_); }
    SilentClipboardOwner(const SilentClipboardOwner&) = delete;
    SilentClipboardOwner& operator=(const SilentClipboardOwner&) = delete;

    bool wasAsked()
    {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            requests_ += event.type == SelectionRequest ? 1 : 0;
        }
        return requests_ > 0;
    }

private:
    Display* display_;
    Window window_ = 0;
    int requests_ = 0;
};

// While the clipboard's owner keeps Zindle's question about its text unanswered, a dictation begins at once: the
// recording runs before the user has finished speaking, and the words arrive.
TEST_F(ControllerDesktop, AClipboardOwnerThatNeverAnswersHoldsUpNoDictation)
{
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    // Shorter than the five seconds that a read of the clipboard through the toolkit waits for its owner.
    const QString words = QStringLiteral("please send the final figures to the whole team before friday");
    const QString sound = speechFile(words);
    const QString expected = QStringLiteral("Please send the final figures to the whole team before Friday.");
    spoken = {words};
    cleaned = {expected};

    // A change of owner makes the clipboard history read the new owner's text.
    SilentClipboardOwner owner;
    ASSERT_TRUE(runUntil([&] { return owner.wasAsked(); }, 30s)) << output.toStdString();
    const qsizetype since = output.size();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    QProcess speaking;
    speaking.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), sound});
    ASSERT_TRUE(runUntil(
        [&] {
            return output.indexOf(u"Dictation phase: recording", since) >= 0 ||
                speaking.state() == QProcess::NotRunning;
        },
        60s));
    EXPECT_EQ(speaking.state(), QProcess::Running) << "the recording began only after the words";
    EXPECT_TRUE(speaking.waitForFinished(30000));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    EXPECT_EQ(valueOnceItShows(field, expected), expected) << output.toStdString();
    EXPECT_TRUE(zindleAnswers());
    stopZindle();
}

// A session bus of its own that starts no services, so no keyring answers; the accessibility bus stays the desktop's.
// A keyring started on that bus later, on the same keyring files, is picked up: the saved key dictates.
TEST_F(ControllerDesktop, WithoutAKeyringTheAppStartsAndAnswersAndPicksTheKeyringUpWhenItComes)
{
    const QString accessibilityBus = standardOutputOf(QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"), QStringLiteral("--dest=org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
    ASSERT_FALSE(accessibilityBus.isEmpty());
    const QString socket = folder.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    const QString configuration = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(configuration);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                              "<busconfig><type>session</type><listen>%1</listen><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>")
            .arg(address)
            .toUtf8());
    file.close();
    QProcess bus;
    bus.start(
        QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuration, QStringLiteral("--nofork")});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(runUntil([&] { return QFile::exists(socket); }, 10s));

    startZindle({QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address,
        QStringLiteral("AT_SPI_BUS_ADDRESS=") + accessibilityBus});
    const qsizetype since = output.size();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    runUntil([] { return false; }, 1s);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    // The cloud key is in the keyring that cannot be reached, so nothing records and nothing is sent.
    EXPECT_LT(output.indexOf(u"Dictation phase: recording", since), 0) << output.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(zindle.state(), QProcess::Running);

    // Its control socket apart from the desktop's keyring, whose files it opens with the same password.
    const QString runtime = folder.filePath(QStringLiteral("keyring-runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess keyring;
    keyring.setProcessEnvironment(environment);
    keyring.setStandardOutputFile(QProcess::nullDevice());
    keyring.setStandardErrorFile(QProcess::nullDevice());
    keyring.start(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    ASSERT_TRUE(keyring.waitForStarted());
    keyring.write("test");
    keyring.closeWriteChannel();
    EXPECT_TRUE(awaitOutput(u"Keyring returned; saved keys read", since)) << output.toStdString();
    // The refusal brought the window forward, to say why.
    ASSERT_TRUE(refocusEditor());
    spoken = {QStringLiteral("the keyring is back")};
    cleaned = {QStringLiteral("The keyring is back.")};
    dictate(speechFile(QStringLiteral("the keyring is back")));
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("The keyring is back.")), QStringLiteral("The keyring is back."))
        << output.toStdString();
    stopZindle();
    keyring.terminate();
    keyring.waitForFinished();
    bus.terminate();
    bus.waitForFinished();
}

// A backend that takes connections and never answers: the user's own key still dictates.
TEST_F(ControllerDesktop, ABackendThatDoesNotAnswerLeavesTheOwnKeyDictating)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket* peer = silent.nextPendingConnection())
            held.emplace_back(peer);
    });
    {
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(
            QLatin1StringView("endpoint.backend"), QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    }
    const auto backendGone =
        qScopeGuard([] { SettingsFile(SettingsFile::standardPath()).remove(QLatin1StringView("endpoint.backend")); });
    startZindle();
    const ElementRef field = openEditor();
    ASSERT_TRUE(field);
    spoken = {QStringLiteral("the backend can wait")};
    cleaned = {QStringLiteral("The backend can wait.")};
    dictate(speechFile(QStringLiteral("the backend can wait")));
    EXPECT_EQ(valueOnceItShows(field, QStringLiteral("The backend can wait.")), QStringLiteral("The backend can wait."))
        << output.toStdString();
    stopZindle();
}

TEST_F(ControllerDesktop, ASecondStartLeavesTheFirstRunningAndSigtermEndsItCleanly)
{
    startZindle();
    const qsizetype since = output.size();
    QProcess second;
    second.start(zindleProgram(), {});
    ASSERT_TRUE(runUntil([&] { return second.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(awaitOutput(u"Window requested", since)) << output.toStdString();
    EXPECT_EQ(zindle.state(), QProcess::Running);

    // A launch flag is a developer's tool and does not count as a second start.
    QProcess flagged;
    flagged.start(zindleProgram(), {QStringLiteral("--verify-formatting"), folder.filePath(QStringLiteral("report"))});
    ASSERT_TRUE(runUntil([&] { return flagged.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(output.count(u"Window requested"), 1);
    stopZindle();
}

} // namespace
