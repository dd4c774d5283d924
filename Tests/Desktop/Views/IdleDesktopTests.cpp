// The real program at rest on the headless desktop asks the X server for nothing it does not need: every request of
// its connections is counted by the server's RECORD extension while nobody touches anything.

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Storage/AppPaths.h"

#include "Desktop/ZindleProgram.h"
#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// Counts the requests of every client that connects after it was made, by request code. A client's requests reach it
// as the server handles them; the Qt loop must run for them to be counted.
class XRequestCounter
{
public:
    XRequestCounter() : control_(XOpenDisplay(nullptr)), data_(XOpenDisplay(nullptr))
    {
        int major = 0;
        int minor = 0;
        if (!control_ || !data_ || !XRecordQueryVersion(control_, &major, &minor))
            return;
        XRecordRange* range = XRecordAllocRange();
        range->core_requests.first = 1;
        range->core_requests.last = 127;
        // The extensions' requests too, counted by their major code.
        range->ext_requests.ext_major.first = 128;
        range->ext_requests.ext_major.last = 255;
        range->ext_requests.ext_minor.first = 0;
        range->ext_requests.ext_minor.last = 255;
        XRecordClientSpec clients = XRecordFutureClients;
        context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control_, False);
        if (!context_ || !XRecordEnableContextAsync(data_, context_, &XRequestCounter::intercepted, XPointer(this)))
            return;
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(data_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { XRecordProcessReplies(data_); });
    }

    ~XRequestCounter()
    {
        notifier_.reset();
        if (context_) {
            XRecordDisableContext(control_, context_);
            XRecordFreeContext(control_, context_);
            XSync(control_, False);
        }
        if (data_)
            XCloseDisplay(data_);
        if (control_)
            XCloseDisplay(control_);
    }

    bool recording() const { return notifier_ != nullptr; }

    void reset()
    {
        take();
        byCode_.clear();
    }

    // How many requests of that code arrived until now.
    int count(int code)
    {
        take();
        const auto found = byCode_.find(code);
        return found == byCode_.end() ? 0 : found->second;
    }

    std::string describe()
    {
        take();
        std::ostringstream text;
        for (const auto& [code, count] : byCode_)
            text << " " << codeName(code) << ": " << count << ";";
        return text.str();
    }

private:
    static void intercepted(XPointer self, XRecordInterceptData* data)
    {
        if (data->category == XRecordFromClient && data->data_len > 0)
            ++reinterpret_cast<XRequestCounter*>(self)->byCode_[data->data[0]];
        XRecordFreeData(data);
    }

    void take()
    {
        if (recording()) {
            XSync(control_, False); // the requests made so far are handled before this answer
            XRecordProcessReplies(data_);
        }
    }

    std::string codeName(int code)
    {
        if (code == X_QueryPointer)
            return "QueryPointer";
        if (code == X_QueryKeymap)
            return "QueryKeymap";
        if (code == X_GetSelectionOwner)
            return "GetSelectionOwner";
        if (code == X_GetInputFocus)
            return "GetInputFocus";
        if (code < 128)
            return "core " + std::to_string(code);
        int extensions = 0;
        char** names = XListExtensions(control_, &extensions);
        std::string found = "extension " + std::to_string(code);
        for (int i = 0; i < extensions; ++i) {
            int major = 0, event = 0, error = 0;
            if (XQueryExtension(control_, names[i], &major, &event, &error) && major == code)
                found = names[i];
        }
        XFreeExtensionList(names);
        return found;
    }

    Display* control_;
    Display* data_;
    XRecordContext context_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, int> byCode_;
};

TEST(ZindleAtRest, PollsNeitherThePointerNorTheKeysNorTheCompositor)
{
    AtSpiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isAvailable());
    QDir().mkpath(AppPaths::settingsFolder());
    QFile settings(AppPaths::settingsFolder() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("{\"onboarding.completed.v1\": true, \"mode\": \"local\"}");
    settings.close();

    XRequestCounter counter;
    ASSERT_TRUE(counter.recording()) << "the X server has no RECORD extension";
    ZindleProgram zindle(accessibility);
    ASSERT_NE(zindle.element(QStringLiteral("Home")), nullptr);
    // What the start asks for is over within moments; then, for a few seconds, nothing moves and nobody types. The
    // resting hub's slow breathing still draws, and those requests are only reported.
    runUntil([] { return false; }, 3s);
    counter.reset();
    runUntil([] { return false; }, 5s);
    const std::string seen = counter.describe();
    EXPECT_EQ(counter.count(X_QueryPointer), 0) << seen;
    EXPECT_EQ(counter.count(X_QueryKeymap), 0) << seen;
    EXPECT_EQ(counter.count(X_GetSelectionOwner), 0) << seen;
    std::cout << "Requests in 5 s at rest:" << seen << std::endl;
    zindle.quit();
    QFile::remove(settings.fileName());
}

} // namespace
} // namespace zindle::testing
