#include "Desktop/ZindleProgram.h"

#include "Linux/AtSpi/AtSpiAccessibility.h"

#include "Desktop/ZindleProcess.h"
#include "Doubles/RunLoop.h"
#include "Support/Async/Clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

Task<bool> isDown(ElementRef element)
{
    co_return (co_await element->states()).value_or(AccessibleStates()).testFlag(AccessibleState::pressed);
}

// A button pressed through accessibility goes down at once and clicks a moment later, on a timer of its own. Until
// it is up again, the page it belongs to has not changed, and its own name would be found a second time.
Task<bool> pressElement(ElementRef element)
{
    const std::vector<QString> actions = co_await element->actions();
    if (actions.empty())
        co_return false;
    const bool wasDown = co_await isDown(element);
    if (!co_await element->doAction(actions.front()))
        co_return false;
    if (wasDown)
        co_return true;
    while (co_await isDown(element))
        co_await sleepFor(10ms);
    co_return true;
}

} // namespace

// Only what shows is searched, as a person sees it: the set-up sheet and the window keep the pages that are not
// showing in the tree too, and their titles and buttons would otherwise be found before their page is there.
Task<ElementRef> showingElement(ElementRef element, QString name, int depth)
{
    if (!element || depth > 40)
        co_return nullptr;
    if (depth > 0 && !(co_await element->states()).value_or(AccessibleStates()).testFlag(AccessibleState::showing))
        co_return nullptr;
    if (co_await element->name() == name)
        co_return element;
    for (ElementRef child : co_await element->children()) {
        if (ElementRef found = co_await showingElement(child, name, depth + 1))
            co_return found;
    }
    co_return nullptr;
}

ZindleProgram::ZindleProgram(AtSpiAccessibility& accessibility, const QStringList& environment)
    : accessibility_(accessibility)
{
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    EXPECT_TRUE(launchZindle(process_, environment)) << "Zindle did not start";
}

ZindleProgram::~ZindleProgram()
{
    quit();
}

void ZindleProgram::quit()
{
    endZindle(process_);
}

ElementRef ZindleProgram::element(const QString& name)
{
    ElementRef found;
    runUntil(
        [&] {
            found = now(name);
            return found != nullptr;
        },
        60s);
    return found;
}

ElementRef shownElement(AtSpiAccessibility& accessibility, qint64 pid, const QString& name)
{
    ElementRef app = runTask(accessibility.application(pid), 10s);
    return runTask(showingElement(app, name), 20s);
}

ElementRef ZindleProgram::now(const QString& name)
{
    return shownElement(accessibility_, process_.processId(), name);
}

bool ZindleProgram::press(const QString& name)
{
    ElementRef found = element(name);
    return found && runTask(pressElement(found), 10s);
}

bool ZindleProgram::focus(const QString& name)
{
    ElementRef found = element(name);
    return found && runTask(found->grabFocus(), 10s);
}

bool pressIn(AtSpiAccessibility& accessibility, qint64 pid, const QString& name)
{
    ElementRef found = shownElement(accessibility, pid, name);
    return found && runTask(pressElement(found), 10s);
}

bool typeKeys(const QString& text)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}) == 0;
}

} // namespace zindle::testing
