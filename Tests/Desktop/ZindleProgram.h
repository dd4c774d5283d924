#pragma once
// The real Zindle started by a desktop test and reached through its accessibility tree, as assistive technology
// reaches it: find an element by its accessible name once the program shows it, press it, focus it. Ended with
// SIGTERM when the test is done with it. Main thread.

#include "Platform/Accessibility.h"

#include <QProcess>

namespace zindle {
class AtSpiAccessibility;
}

namespace zindle::testing {

// The showing element of that accessible name in the running program of `pid`, as the tree holds it now.
ElementRef shownElement(AtSpiAccessibility& accessibility, qint64 pid, const QString& name);

class ZindleProgram
{
public:
    // Starts the program; `environment` adds to or replaces the test's own variables.
    explicit ZindleProgram(AtSpiAccessibility& accessibility, const QStringList& environment = {});
    ~ZindleProgram();
    ZindleProgram(const ZindleProgram&) = delete;
    ZindleProgram& operator=(const ZindleProgram&) = delete;

    void quit();

    // The element of that accessible name once the program shows it, or nullptr after a minute. Elements that are
    // not showing (a page of the sheet that is not the current one, say) are never found.
    ElementRef element(const QString& name);
    // The showing element as the tree holds it now, without waiting.
    ElementRef now(const QString& name);
    // Performs the first action of the element of that name once it shows.
    bool press(const QString& name);
    // Gives the keyboard focus to the element of that name once it shows, so that typed keys go into it.
    bool focus(const QString& name);

    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }

private:
    AtSpiAccessibility& accessibility_;
    QProcess process_;
};

// The first element under `element` of that accessible name that is showing, or nullptr.
Task<ElementRef> showingElement(ElementRef element, QString name, int depth = 0);
// Performs the first action of the showing element of that name in the app of `pid`, as ZindleProgram::press does.
bool pressIn(AtSpiAccessibility& accessibility, qint64 pid, const QString& name);

// Types `text` into whatever has the keyboard focus, key by key, as a person would.
bool typeKeys(const QString& text);

} // namespace zindle::testing
