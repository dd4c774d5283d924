#pragma once
// The base of the tests that drive the real program on the headless desktop: the desktop's own services with one
// TextInserter on them, Zindle started as a process whose output the test reads, a GTK editor to dictate into, and
// Alt held while a sound plays into the virtual microphone. Main thread only; every wait runs the Qt loop until its
// condition holds, within a generous limit.

#include "Insertion/TextInserter.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"

#include "Desktop/ZindleProcess.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zindle {
class X11Clipboard;
class X11PasteKeys;
class X11RunningApps;
} // namespace zindle

namespace zindle::testing {

class ZindleDesktop : public ::testing::Test
{
public:
    // Runs a helper program that ends by itself; whether it succeeded.
    static bool run(const QString& program, const QStringList& arguments);

protected:
    ZindleDesktop();
    ~ZindleDesktop() override;

    void SetUp() override;
    void TearDown() override;

    // Starts Zindle and waits until its main window is in front. `environment` adds to or replaces the test's own
    // variables, as NAME=VALUE.
    void startZindle(const QStringList& environment = {});
    // Ends Zindle as the session does, and expects a clean exit.
    void stopZindle();
    // Waits until Zindle has written `line` after the first `since` characters of its output.
    bool awaitOutput(QStringView line, qsizetype since = 0);
    qint64 frontmostPid() const;

    // Mousepad in front with a document of `content`; its text view, or null.
    ElementRef openEditor(const QString& content = {});
    // Holds Alt, plays the file into the microphone once the recording runs, and lets go.
    void dictate(const QString& sound);
    // Waits until the window's message, as assistive technology hears it, is `expected`; what it last was.
    QString messageOnceItShows(const QString& expected);
    // Reads the field again until it shows `expected`; what it last showed.
    QString valueOnceItShows(const ElementRef& field, const QString& expected);
    // The same for a field that may show any of `accepted`.
    QString valueOnceItShowsOneOf(const ElementRef& field, const QStringList& accepted);

    QTemporaryDir folder;
    AtSpiAccessibility accessibility;
    std::unique_ptr<X11RunningApps> apps;
    std::unique_ptr<X11Clipboard> clipboard;
    std::unique_ptr<X11PasteKeys> keys;
    std::unique_ptr<TextInserter> inserter;
    QProcess zindle;
    QProcess editor;
    QString output; // all that Zindle has written since it was last started
};

} // namespace zindle::testing
