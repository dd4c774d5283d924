// Insertion into programs we did not write, on the headless desktop: a GTK editor, a Qt field, a textarea and a
// contenteditable in Chromium and Firefox, a VTE terminal, and terminals that show no accessibility tree.

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

// After Qt's headers: Xlib's macros would break them.
#include "DesktopSession.h"

#include "Core/AppCatalog.h"
#include "Desktop/Browsers.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/X11/X11Clipboard.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

// The accents take two bytes in UTF-8 and the emoji two UTF-16 units, so an offset counted in the
// wrong unit shows up as misplaced or broken text. The line break makes it a multiline text.
const QString sample = QStringLiteral("Café déjà vu 😀\nsecond line");

// The name goes into the test's trace. The launcher takes the page as HTML, not as an address, and
// gives the pid of the window in front, or 0.
struct Browser
{
    const char* name;
    std::function<qint64(const QString& page)> launch;
};

// One session serves the whole suite, so the services are set up once, while each test gets a
// folder of its own. Tests end their programs themselves; when an ASSERT leaves a test early, its
// programs run on until the suite is torn down and the session kills them.
class InsertionDesktop : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { session = new DesktopSession; }
    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }

    // A failed ASSERT here keeps the test's body from running, so the tests can use the services
    // without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(session->accessibility->isAvailable()) << "no accessibility bus";
        ASSERT_TRUE(session->apps && session->clipboard && session->keys) << "no X display with XFixes and XTest";
    }

    // The file is closed before the editor starts, so its content is on disk by then. With
    // --disable-server the started process keeps its window to itself instead of handing the file
    // to a running instance, and the pid stays one that end() can find.
    qint64 launchMousepad(const QString& content)
    {
        const QString path = folder.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content.toUtf8());
        file.close();
        return session->launch(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), path});
    }

    // The mode picks what the helper program does: the tests use "field", which starts out holding
    // "Hello world", and "password"; "clipboard" is started directly, without waiting for a
    // window.
    qint64 launchQtField(const QString& mode)
    {
        return session->launch(QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {mode});
    }

    qint64 launchChromium(const QString& page)
    {
        const Launch chromium = chromiumLaunch(folder.path(), pageAddress(folder.path(), page));
        return session->launch(chromium.program, chromium.arguments);
    }

    qint64 launchFirefox(const QString& page)
    {
        const Launch firefox = firefoxLaunch(folder.path(), pageAddress(folder.path(), page));
        return session->launch(firefox.program, firefox.arguments);
    }

    // Chromium and Firefox ESR, each with its launcher for a page.
    std::vector<Browser> browsers()
    {
        return {{"Chromium", [this](const QString& page) { return launchChromium(page); }},
            {"Firefox", [this](const QString& page) { return launchFirefox(page); }}};
    }

    // Each page reports what its field holds through its title, which the window manager shows.
    static QString reportingTextarea()
    {
        // encodeURIComponent keeps the title in plain ASCII on its way through the window manager:
        // é becomes %C3%A9 and a line break %0A, which a title could not carry as it is.
        return QStringLiteral("<textarea autofocus oninput=\"document.title='v:'+encodeURIComponent(this.value)\">"
                              "</textarea>");
    }
    static QString reportingContentEditable()
    {
        // innerText takes its line breaks from the layout, so the number of breaks between two
        // lines can differ from what was pasted. The script focuses the div once it exists.
        return QStringLiteral("<div id=e contenteditable style='min-height:5em' "
                              "oninput=\"document.title='v:'+encodeURIComponent(this.innerText)\"></div>"
                              "<script>document.getElementById('e').focus()</script>");
    }
    static QString titleOf(const QString& text)
    {
        // The listed characters are those that encodeURIComponent leaves alone besides letters and
        // digits, so both sides encode alike: "Café vu" gives "v:Caf%C3%A9%20vu". Without the list
        // Qt would also encode ! * ' ( and ).
        return QStringLiteral("v:") + QString::fromUtf8(QUrl::toPercentEncoding(text, "-_.!~*'()"));
    }

    // A shell that reads one line and writes it to `file`, for a terminal to run.
    static QStringList shellReadingOneLineInto(const QString& file)
    {
        // The quotes around $line keep inner tabs and spaces, and printf adds no line break of its
        // own. The file appears only after a whole line was read. The sleep keeps the terminal's
        // window open after that.
        return {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("read line; printf %s \"$line\" > '%1'; sleep 60").arg(file)};
    }
    // Ends the line in the terminal in front; what its shell read, once it shows in `file`.
    static QString lineReadInto(const QString& file)
    {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QString line;
        // A file that is missing or still empty means the shell hasn't written yet. When the wait
        // runs out, the empty string goes back and fails the caller's comparison.
        runUntil([&] {
            QFile written(file);
            line = written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
            return !line.isEmpty();
        });
        return line;
    }

    static DesktopSession* session;
    QTemporaryDir folder;
};

DesktopSession* InsertionDesktop::session = nullptr;

int occurrences(const QString& text, const QString& piece)
{
    return int(text.count(piece));
}

} // namespace

// Covers the direct way in: the target doesn't ask for a paste, and the result's message names
// Accessibility as the means.
TEST_F(InsertionDesktop, AGtkEditorTakesTextAtTheCaretThroughAccessibility)
{
    const qint64 pid = launchMousepad(QStringLiteral("Hello world"));
    ASSERT_NE(pid, 0);
    const auto target = session->captureIn(pid);
    ASSERT_TRUE(target) << session->inserter->captureDiagnostic().toStdString();
    EXPECT_FALSE(target->prefersPaste);
    // Worked out from the captured value and selection, so the test holds wherever the editor puts
    // its caret. With the caret at 0, "Hello world" becomes the sample followed directly by "Hello
    // world".
    const auto expected = TextInserter::expectedValue(target->originalValue, target->selection, sample);
    ASSERT_TRUE(expected);
    const InsertionResult result = session->await(session->inserter->insert(sample, target));
    EXPECT_TRUE(result.delivered) << result.message.toStdString();
    EXPECT_EQ(
        result.message, QStringLiteral("Inserted into ") + target->appName + QStringLiteral(" through Accessibility."));
    EXPECT_EQ(session->valueOnceItShows(target->element, *expected), *expected);
    session->end(pid);
}

// Inserts twice into one field: first at the selection it starts with, then over everything, so
// that the second text must be all that remains.
TEST_F(InsertionDesktop, AQtFieldTakesTextAtTheCaretAndOverItsSelection)
{
    const qint64 pid = launchQtField(QStringLiteral("field"));
    ASSERT_NE(pid, 0);
    auto target = session->captureIn(pid);
    ASSERT_TRUE(target) << session->inserter->captureDiagnostic().toStdString();
    const auto expected = TextInserter::expectedValue(target->originalValue, target->selection, sample);
    ASSERT_TRUE(expected);
    InsertionResult result = session->await(session->inserter->insert(sample, target));
    EXPECT_TRUE(result.delivered) << result.message.toStdString();
    EXPECT_EQ(session->valueOnceItShows(target->element, *expected), *expected);

    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    // xdotool returns before the field has handled the keys, and the old target still describes
    // the selection before them. Capturing repeats until the selection spans the whole text,
    // counted in UTF-16 units: 27 for the sample, and 38 when all of "Hello world" is still around
    // it.
    runUntil([&] {
        target = session->captureIn(pid);
        return target && target->selection && target->selection->length == expected->size();
    });
    ASSERT_TRUE(target && target->selection);
    EXPECT_EQ(TextInserter::selectedText(*target), *expected);
    result = session->await(session->inserter->insert(QStringLiteral("Ünïcode 👍"), target));
    EXPECT_TRUE(result.delivered) << result.message.toStdString();
    EXPECT_EQ(session->valueOnceItShows(target->element, QStringLiteral("Ünïcode 👍")), QStringLiteral("Ünïcode 👍"));
    session->end(pid);
}

// Goes through a Qt, a GTK and a Chromium password field. The Qt and GTK parts also check that the
// focused element is found and known as secure, so that the missing target comes from the field's
// kind and not from a missing focus.
TEST_F(InsertionDesktop, PasswordFieldsGiveNoTargetAndNoContext)
{
    const qint64 qt = launchQtField(QStringLiteral("password"));
    ASSERT_NE(qt, 0);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("secret")});
    EXPECT_FALSE(session->await(session->inserter->capture()));
    EXPECT_TRUE(session->inserter->captureDiagnostic().contains(QStringLiteral("no editable focus")));
    const ElementRef focused = session->await(session->inserter->focusedElement());
    ASSERT_TRUE(focused) << session->inserter->focusDiagnostic().toStdString();
    EXPECT_TRUE(session->await(session->inserter->isSecure(focused)));
    // capture() gives no target here, so one is made by hand to ask textBeforeCursor() directly:
    // it must refuse a secure field by itself, whoever calls it. The caret at 6 stands after the
    // six letters of "secret".
    InsertionTarget forced{qt, QStringLiteral("field"), {}, focused, nullptr, std::nullopt, TextRange{6, 0}, false, {}};
    EXPECT_EQ(session->await(session->inserter->textBeforeCursor(forced)), std::nullopt);
    session->end(qt);

    const qint64 gtk = session->launch(QStringLiteral("zenity"), {QStringLiteral("--password")});
    ASSERT_NE(gtk, 0);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("secret")});
    ElementRef gtkFocus;
    // Right after the launch the focus may be unknown or still belong to another app, so the
    // element's pid has to match before it is judged.
    runUntil(
        [&] {
            gtkFocus = session->await(session->inserter->focusedElement());
            return gtkFocus && session->await(gtkFocus->pid()) == gtk;
        },
        30s);
    ASSERT_TRUE(gtkFocus) << session->inserter->focusDiagnostic().toStdString();
    EXPECT_TRUE(session->await(session->inserter->isSecure(gtkFocus)));
    EXPECT_FALSE(session->await(session->inserter->capture()));
    // Only the app and the element change. The caret at 6 still fits, as the same six letters were
    // typed.
    forced.pid = gtk;
    forced.element = gtkFocus;
    EXPECT_EQ(session->await(session->inserter->textBeforeCursor(forced)), std::nullopt);
    session->end(gtk);

    const qint64 chromium = launchChromium(QStringLiteral("<input type=password autofocus>"));
    ASSERT_NE(chromium, 0);
    // Waits until some element has the focus. Before that, capture() would find nothing for want
    // of a focus, and the check below would pass without having met the password field.
    runUntil([&] { return bool(session->await(session->inserter->focusedElement())); }, 30s);
    EXPECT_FALSE(session->await(session->inserter->capture()));
    session->end(chromium);
}

// Each browser takes the sample in two kinds of field, and after each paste the clipboard must
// again hold what another program put there: text, HTML and a large format of its own.
TEST_F(InsertionDesktop, BrowsersArePastedIntoAndTheClipboardComesBackInAllItsFormats)
{
    // The owner is a process of its own, so its data has to be fetched from another program, as
    // with a user's copy. It must live until the last round is checked.
    QProcess owner;
    owner.start(QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {QStringLiteral("clipboard")});
    ASSERT_TRUE(runUntil([&] { return session->clipboard->text() == QStringLiteral("plain words"); }));
    // Qt asks at the last server time that its own connection has seen, and the owner refuses a time before its
    // claim: Qt's view is read once Qt has seen the claim and been given the data.
    const QMimeData* before = nullptr;
    QByteArray customBefore;
    // The read is repeated until all 300000 bytes came. A refused or incomplete read gives another
    // size, and comparing with it later would prove nothing.
    ASSERT_TRUE(runUntil([&] {
        before = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        customBefore = before->data(QStringLiteral("application/x-zindle-test"));
        return customBefore.size() == 300000;
    })) << customBefore.size();
    // Taken once before the first paste. Every round compares with this same list, so a format
    // lost in one round fails there and in the rounds after it.
    QStringList formatsBefore = before->formats();
    // What the owner answers about itself is not data, and is not saved.
    for (const char* bookkeeping : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
        formatsBefore.removeAll(QString::fromLatin1(bookkeeping));

    for (const Browser& browser : browsers()) {
        for (const QString& page : {reportingTextarea(), reportingContentEditable()}) {
            SCOPED_TRACE(
                std::string(browser.name) + (page.contains(QStringLiteral("textarea")) ? " textarea" : " div"));
            const qint64 pid = browser.launch(page);
            ASSERT_NE(pid, 0);
            const auto target = session->captureIn(pid);
            ASSERT_TRUE(target) << session->inserter->captureDiagnostic().toStdString();
            // An app counts as one to paste into either by the target's own flag or by its kind in
            // the catalog.
            EXPECT_TRUE(target->prefersPaste || AppCatalog::is(target->bundleID, AppKind::webHosted));
            const InsertionResult result = session->await(session->inserter->insert(sample, target));
            // An unconfirmed paste is accepted as well, because the page's title tells below
            // whether the text arrived.
            EXPECT_TRUE(result.delivered || result.pasteUnconfirmed) << result.message.toStdString();
            const QString title = session->waitForTitle(QStringLiteral("second%20line"));
            // mid(2) drops the "v:" prefix, leaving the encoded first line. The lines are looked
            // for separately, as the break between them may differ by field. A count of 0 would
            // mean a lost text, 2 a text pasted twice.
            EXPECT_EQ(occurrences(title, titleOf(QStringLiteral("Café déjà vu 😀")).mid(2)), 1) << title.toStdString();
            EXPECT_EQ(occurrences(title, QStringLiteral("second%20line")), 1) << title.toStdString();
            // insert() can return while the clipboard still holds the dictation, so the comparison
            // waits until the lease has ended.
            ASSERT_TRUE(runUntil([&] { return !session->inserter->clipboardLeased(); }));
            const QMimeData* after = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            // Lists compare in order, so the formats must come back in the same sequence, not just
            // as the same set.
            EXPECT_EQ(after->formats(), formatsBefore);
            EXPECT_EQ(after->text(), QStringLiteral("plain words"));
            EXPECT_EQ(after->html(), QStringLiteral("<b>bold words</b>"));
            EXPECT_EQ(after->data(QStringLiteral("application/x-zindle-test")), customBefore);
            session->end(pid);
        }
    }
    owner.kill();
    owner.waitForFinished();
}

// Guards against a double paste on a page that handles key events itself. The page counts paste
// events apart from its text, so a second one shows even if it left the text alone.
TEST_F(InsertionDesktop, APageThatListensForKeysPastesOnce)
{
    // The title counts the page's paste events, after the field's text.
    const QString page = QStringLiteral(
        "<textarea id=t autofocus></textarea><script>let pastes = 0; const t = document.getElementById('t');"
        "const report = () => document.title = 'v:' + encodeURIComponent(t.value) + ' p:' + pastes;"
        "for (const type of ['keydown', 'keypress', 'keyup']) t.addEventListener(type, () => {});"
        "t.addEventListener('paste', () => { ++pastes; setTimeout(report); });"
        "t.addEventListener('input', report);</script>");
    for (const Browser& browser : browsers()) {
        SCOPED_TRACE(browser.name);
        const qint64 pid = browser.launch(page);
        ASSERT_NE(pid, 0);
        const auto target = session->captureIn(pid);
        ASSERT_TRUE(target) << session->inserter->captureDiagnostic().toStdString();
        const InsertionResult result = session->await(session->inserter->insert(QStringLiteral("once"), target));
        EXPECT_TRUE(result.delivered || result.pasteUnconfirmed) << result.message.toStdString();
        ASSERT_TRUE(runUntil([&] { return !session->inserter->clipboardLeased(); }));
        // The page takes keys in order: once it shows this one, a second paste of the same keys would show too.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("!")});
        const QString title = session->waitForTitle(QStringLiteral("!"));
        // The paste makes the title "v:once p:1", and the typed key turns it into "v:once! p:1",
        // as encodeURIComponent leaves the ! alone. A second paste ahead of that key would give
        // "v:onceonce! p:2". Only the start is compared, since a browser adds its own name at the
        // end.
        EXPECT_TRUE(title.startsWith(QStringLiteral("v:once! p:1"))) << title.toStdString();
        // Giving the empty clipboard back is our own change, not a copy by the user.
        EXPECT_EQ(qint64(session->clipboard->changeCount()), session->inserter->automaticPasteChangeCount());
        session->end(pid);
    }
}

// Refused texts come first and the accepted one last, all into the same waiting shell. Since that
// shell reads a single line, anything that slipped through earlier would show up in the file.
TEST_F(InsertionDesktop, ATerminalTakesOneLineAndRefusesSeveralOrControlCharacters)
{
    const QString output = folder.filePath(QStringLiteral("line"));
    // The terminal takes everything after -x as the command to run, so its own options have to
    // stand before it.
    const qint64 pid = session->launch(QStringLiteral("xfce4-terminal"),
        QStringList{QStringLiteral("--disable-server"), QStringLiteral("-x")} + shellReadingOneLineInto(output));
    ASSERT_NE(pid, 0);
    const auto target = session->captureIn(pid);
    ASSERT_TRUE(target) << session->inserter->captureDiagnostic().toStdString();
    // A lone carriage return counts as multiline too: a terminal takes it as the Return key, which
    // would run the line.
    for (const QString& text : {QStringLiteral("echo a\necho b"), QStringLiteral("echo a\r")}) {
        EXPECT_EQ(session->await(session->inserter->insert(text, target)).message,
            QStringLiteral("Multiline text is ready to copy. Review it before pasting into a terminal."));
    }
    // The end of a bracketed paste, erasing, interrupting, ending the input, vertical tab, form feed, a C1 escape.
    const QString controls[] = {QStringLiteral("echo a\x1b[201~echo b"), QStringLiteral("echo a\b\bb"),
        QStringLiteral("echo a\x7f"), QStringLiteral("echo a\x03"), QStringLiteral("echo a\x04"),
        QStringLiteral("echo a\vb"), QStringLiteral("echo a\fb"), QStringLiteral("echo a") + QChar(0x9b) + u'm'};
    // None of these holds a line break, so they pass the multiline check and must be stopped by
    // the one for control characters, which has a message of its own.
    for (const QString& text : controls) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(session->await(session->inserter->insert(text, target)).message,
            QStringLiteral("Text with control characters is ready to copy. Review it before pasting into a terminal."));
    }
    // Nothing of those reached the shell: the first line it reads is the one pasted now, tab and all.
    const auto fresh = session->captureIn(pid);
    ASSERT_TRUE(fresh);
    // A tab is the one control character let through. It stands inside the line, where the shell's
    // read keeps it, as only blanks at the ends are stripped.
    const InsertionResult result = session->await(session->inserter->insert(QStringLiteral("echo déjà\t😀"), fresh));
    EXPECT_TRUE(result.delivered || result.pasteUnconfirmed) << result.message.toStdString();
    ASSERT_TRUE(runUntil([&] { return !session->inserter->clipboardLeased(); }));
    // Return is pressed only now that the lease is over. Pressed sooner, it could end the line
    // before the pasted text is in it.
    EXPECT_EQ(lineReadInto(output), QStringLiteral("echo déjà\t😀"));
    session->end(pid);
}

// The target belongs to the editor, but the Qt field has the focus by the time of the insertion.
// The text must go neither to the old place nor to the new one.
TEST_F(InsertionDesktop, AMovedFocusTypesNothingAnywhere)
{
    const qint64 editor = launchMousepad(QStringLiteral("Hello world"));
    ASSERT_NE(editor, 0);
    const auto target = session->captureIn(editor);
    ASSERT_TRUE(target);
    const qint64 other = launchQtField(QStringLiteral("field"));
    ASSERT_NE(other, 0);
    const auto otherTarget = session->captureIn(other);
    ASSERT_TRUE(otherTarget);
    // Both fields started with "Hello world", so the same text in each afterwards shows that
    // neither took anything.
    const InsertionResult result = session->await(session->inserter->insert(sample, target));
    EXPECT_EQ(result.message, QStringLiteral("The active field or cursor changed. Your dictation is ready to copy."));
    EXPECT_EQ(session->await(target->element->value()), QStringLiteral("Hello world"));
    EXPECT_EQ(session->await(otherTarget->element->value()), QStringLiteral("Hello world"));
    session->end(other);
    session->end(editor);
}

// A program stopped by SIGSTOP keeps its window and its connections but answers nothing, so each
// call to it has to end by its time-out.
TEST_F(InsertionDesktop, AFrozenAppCostsTheShortTimeOutAndTheLoopKeepsTurning)
{
    const qint64 pid = launchMousepad(QStringLiteral("Hello world"));
    ASSERT_NE(pid, 0);
    const auto target = session->captureIn(pid);
    ASSERT_TRUE(target);
    ::kill(pid_t(pid), SIGSTOP);
    // Counts the turns of the main loop: the timer fires every 20 ms, so more than 5 ticks mean
    // that the loop ran for about 100 ms or more of the call. A call that blocked the thread would
    // leave the count at 0.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer call;
    call.start();
    session->await(target->element->value());
    // Far below the bus's own 25 s, and far above the short time-out, which a busy machine stretches.
    EXPECT_LT(call.elapsed(), 10000);
    EXPECT_GT(ticks, 5) << "the main loop stood still during the call";
    // Its cached answers may still make a target; what counts is that each of the many calls behind these questions
    // ends within the short time-out, not the bus's 25 s.
    call.restart();
    session->await(session->inserter->capture());
    EXPECT_LT(call.elapsed(), 10000);
    ticks = 0;
    call.restart();
    // The answer itself doesn't matter here, only how long it takes and that the loop turns
    // meanwhile.
    session->await(session->inserter->destinationUnchanged(*target));
    EXPECT_LT(call.elapsed(), 10000);
    EXPECT_GT(ticks, 0);
    ::kill(pid_t(pid), SIGCONT);
    session->end(pid);
}

// These terminals offer nothing to read, so a target stands for the whole screen: its role is
// terminal, and it has neither a value nor text before the cursor. The refusals must work without
// them.
TEST_F(InsertionDesktop, TerminalsWithoutATreeArePastedIntoAsOneScreen)
{
    struct Terminal
    {
        const char* program;
        QStringList beforeCommand;
    };
    // kitty takes the command as plain arguments, alacritty only after -e.
    const Terminal terminals[] = {{"kitty", {}}, {"alacritty", {QStringLiteral("-e")}}};
    for (const Terminal& terminal : terminals) {
        SCOPED_TRACE(terminal.program);
        // Each terminal gets a file of its own; in a shared one, the second round would find the
        // line of the first and pass at once.
        const QString output = folder.filePath(QString::fromLatin1(terminal.program));
        const qint64 pid = session->launch(
            QString::fromLatin1(terminal.program), terminal.beforeCommand + shellReadingOneLineInto(output));
        ASSERT_NE(pid, 0);
        const auto target = session->captureIn(pid);
        ASSERT_TRUE(target) << session->inserter->captureDiagnostic().toStdString();
        EXPECT_TRUE(AppCatalog::is(target->bundleID, AppKind::terminal)) << target->bundleID.toStdString();
        EXPECT_EQ(session->await(target->element->role()), AccessibleRole::terminal);
        // No value is not the same as an empty one: it says that the text can't be read, so none
        // is made up for textBeforeCursor() either.
        EXPECT_EQ(target->originalValue, std::nullopt);
        EXPECT_EQ(session->await(session->inserter->textBeforeCursor(*target)), std::nullopt);
        EXPECT_EQ(session->await(session->inserter->insert(QStringLiteral("echo a\recho b"), target)).message,
            QStringLiteral("Multiline text is ready to copy. Review it before pasting into a terminal."));
        EXPECT_EQ(session->await(session->inserter->insert(QStringLiteral("echo a\x1b[201~\x03"), target)).message,
            QStringLiteral("Text with control characters is ready to copy. Review it before pasting into a terminal."));
        const InsertionResult result =
            session->await(session->inserter->insert(QStringLiteral("echo déjà 😀"), target));
        EXPECT_TRUE(result.delivered || result.pasteUnconfirmed) << result.message.toStdString();
        ASSERT_TRUE(runUntil([&] { return !session->inserter->clipboardLeased(); }));
        EXPECT_EQ(lineReadInto(output), QStringLiteral("echo déjà 😀"));

        // Stopped, it would read the paste keys only when it goes on, long after the clipboard came back.
        const auto again = session->captureIn(pid);
        // The target is captured while the terminal still runs, so the refusal below comes from
        // the insertion and not from a failed capture.
        ASSERT_TRUE(again);
        ::kill(pid_t(pid), SIGSTOP);
        EXPECT_EQ(session->await(session->inserter->insert(QStringLiteral("echo late"), again)).message,
            QStringLiteral("Couldn't send Paste. Your dictation is ready to copy."));
        ::kill(pid_t(pid), SIGCONT);
        session->end(pid);
    }

    // xterm pastes only the primary selection from the keyboard: it gives no target, so its dictation is copied.
    const qint64 xterm = session->launch(QStringLiteral("xterm"), {});
    ASSERT_NE(xterm, 0);
    // A missing target is the expected outcome, so this asks capture() once instead of waiting in
    // captureIn() until its limit.
    EXPECT_FALSE(session->await(session->inserter->capture()));
    session->end(xterm);
}

// Text sent to a stopped program would wait in its queue and land when it goes on, long after the
// user was told that the insertion failed. Both the answer and the field are checked for that.
TEST_F(InsertionDesktop, NothingIsTypedIntoAFrozenAppWhenItGoesOn)
{
    const qint64 pid = launchMousepad(QStringLiteral("Hello world"));
    ASSERT_NE(pid, 0);
    const auto target = session->captureIn(pid);
    ASSERT_TRUE(target);
    ::kill(pid_t(pid), SIGSTOP);
    EXPECT_FALSE(session->await(session->inserter->capture()));
    EXPECT_EQ(session->inserter->captureDiagnostic(),
        target->appName + QStringLiteral(": the focused field does not answer."));
    const InsertionResult result = session->await(session->inserter->insert(sample, target));
    // Neither flag may be set: even an unconfirmed paste would mean that something had been sent.
    EXPECT_FALSE(result.delivered || result.pasteUnconfirmed) << result.message.toStdString();
    ::kill(pid_t(pid), SIGCONT);
    // Whatever waited for it while it stood still has arrived once it answers again.
    ASSERT_TRUE(runUntil([&] { return session->await(target->element->value()).has_value(); }, 10s));
    // Here the wait is meant to run out: for 2 s the value must stay as captured. A read without
    // an answer isn't taken for a change, so only text that differs ends the wait early and fails
    // the test.
    EXPECT_FALSE(runUntil(
        [&] {
            const auto value = session->await(target->element->value());
            return value && value != target->originalValue;
        },
        2s))
        << "text arrived after the app went on";
    session->end(pid);
}

TEST_F(InsertionDesktop, ChromiumsSelectionAfterAnEmojiIsRead)
{
    // Typed keys would be quicker to lose an emoji than the page is.
    const qint64 pid = launchChromium(QStringLiteral("<textarea autofocus>Ab😀cd😀xyz</textarea>"));
    ASSERT_NE(pid, 0);
    // The page has to be up and settled before the keys are sent, or they would be lost or land
    // elsewhere. This target is dropped, as the keys change the selection.
    ASSERT_TRUE(session->captureIn(pid)) << session->inserter->captureDiagnostic().toStdString();
    QProcess::execute(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("shift+Left"), QStringLiteral("shift+Left"),
            QStringLiteral("shift+Left"), QStringLiteral("shift+Left"), QStringLiteral("shift+Left")});
    std::optional<InsertionTarget> target;
    // Repeats until the selection made by the keys can be seen, as xdotool doesn't wait for the
    // page to handle them.
    runUntil(
        [&] {
            target = session->await(session->inserter->capture());
            return target && target->selection && target->selection->length > 0;
        },
        20s);
    ASSERT_TRUE(target && target->selection) << session->inserter->captureDiagnostic().toStdString();
    EXPECT_EQ(target->originalValue, QStringLiteral("Ab😀cd😀xyz"));
    // In UTF-16 units the text is A 0, b 1, emoji 2-3, c 4, d 5, emoji 6-7, x 8, y 9, z 10. Five
    // steps left from the end pass z, y, x, the emoji and d, so the range starts at 5 and is 6
    // long. Counted in whole characters it would be 4 and 5.
    EXPECT_EQ(*target->selection, (TextRange{5, 6}));
    EXPECT_EQ(TextInserter::selectedText(*target), QStringLiteral("d😀xyz"));
    EXPECT_EQ(target->selectedValue, QStringLiteral("d😀xyz"));
    session->end(pid);
}

// The paragraphs are separate elements, each with text and offsets of its own. They must read as
// one text joined by line breaks, with the selection moved to match.
TEST_F(InsertionDesktop, AContentEditableReadsAsItsParagraphsWithTheSelectionInsideThem)
{
    const QString page = QStringLiteral(
        "<div id=e contenteditable><div>Ab😀cd</div><div>second 😀 line</div><div>third</div></div><script>"
        "const e = document.getElementById('e'); e.focus(); const r = document.createRange();"
        "r.setStart(e.children[1].firstChild, 2); r.setEnd(e.children[1].firstChild, 6);"
        "getSelection().removeAllRanges(); getSelection().addRange(r);</script>");
    for (const Browser& browser : browsers()) {
        SCOPED_TRACE(browser.name);
        const qint64 pid = browser.launch(page);
        ASSERT_NE(pid, 0);
        std::optional<InsertionTarget> target;
        // The field may be captured before the selection set by the script can be read, so a
        // target without one is captured again.
        runUntil(
            [&] {
                target = session->captureIn(pid);
                return target && target->selection && target->selection->length > 0;
            },
            30s);
        ASSERT_TRUE(target) << session->inserter->captureDiagnostic().toStdString();
        EXPECT_EQ(target->originalValue, QStringLiteral("Ab😀cd\nsecond 😀 line\nthird"));
        // The first paragraph takes 6 units, as its emoji counts twice, and the line break one, so
        // "second" starts at 7. The page's offsets 2 to 6 in that paragraph become 9 to 13: start
        // 9, length 4, which is "cond".
        EXPECT_EQ(target->selection, (TextRange{9, 4}));
        EXPECT_EQ(target->selectedValue, QStringLiteral("cond"));
        // Ends where the selection starts, not where it ends: the 9 units before it reach back
        // over the line break into the first paragraph.
        EXPECT_EQ(session->await(session->inserter->textBeforeCursor(*target)), QStringLiteral("Ab😀cd\nse"));
        session->end(pid);
    }
}
