// The hub on the headless desktop, beside a real editor that has the focus. With HUB_SCREENSHOTS set to a folder,
// each state is also saved there as a screenshot of the whole screen; HUB_REDUCE_MOTION=1 shows them with less motion.

#include "AppStore/DictationSession.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/StoreFixture.h"
#include "Feedback/MediaClock.h"
#include "Feedback/WaveformSignal.h"
#include "Hub/DictationResultView.h"
#include "Hub/HubWindow.h"
#include "Hub/NativeNotchStrip.h"
#include "Hub/RecordingPanel.h"
#include "Kit/AccessibleDetails.h"
#include "Kit/InterfaceEnvironment.h"
#include "Linux/X11/X11Screens.h"

#include "DevicePixels.h"
#include "Doubles/RunLoop.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace zindle::testing {
namespace {

// Blocks until the program ends, for at most 10 s, and returns what it printed without the
// surrounding white space. The first element is the program, so the list must not be empty. A
// program that cannot start gives an empty string, just like one that prints nothing.
QString output(const QStringList& arguments)
{
    QProcess process;
    process.start(arguments.first(), arguments.mid(1));
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Returns once xdotool has exited. The hub's own events are not handled during the call, so a test
// has to wait with runUntil for the effect of a key or click.
void xdotool(const QStringList& arguments)
{
    output(QStringList{QStringLiteral("xdotool")} + arguments);
}

void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("HUB_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    output({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
        folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// A plain window that counts the presses that reach it.
class Backdrop : public QWidget
{
public:
    // A press that Qt reports as a double click counts as well, because QWidget's default handler
    // for it calls mousePressEvent.
    int presses = 0;

protected:
    // The lightness here is about 231. The tests take anything below 40 as the hub's black, so a
    // dark pixel over this window must belong to something above it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(235, 235, 228)); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The desktop's screens with a camera housing handed to the primary one, as a self-test hands one in.
class HousedScreens final : public Screens
{
public:
    // Keeps only a reference, so the real screens must outlive this object. Their change signal is
    // passed on as its own.
    explicit HousedScreens(Screens& real) : real_(real) { connect(&real, &Screens::changed, this, &Screens::changed); }

    std::vector<ScreenInfo> screens() const override
    {
        std::vector<ScreenInfo> list = real_.screens();
        if (!list.empty()) {
            // The housing is 200 by 32, centred on the top edge. On a screen at (0, 0) that is
            // 1920 wide, center().x() is 959, so it covers x from 859 to 1058. Only the returned
            // copy is changed, and an empty list stays empty.
            const QRect frame = list.front().geometry;
            list.front().notch = QRect(frame.center().x() - 100, frame.top(), 200, 32);
        }
        return list;
    }
    QPoint pointer() const override { return real_.pointer(); }
    bool primaryButtonDown() const override { return real_.primaryButtonDown(); }
    void setInputRegion(QWindow* window, const QRegion& region) override { real_.setInputRegion(window, region); }
    void setShape(QWindow* window, const QRegion& region) override { real_.setShape(window, region); }
    bool compositing() const override { return real_.compositing(); }

private:
    Screens& real_;
};

// A page as busy as a page gets: rows of black text on white, each row a few pixels from the next.
class BusyPage : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        const QString line = QStringLiteral("The meeting moves to Thursday at ten, said the note below. ").repeated(8);
        // Rows are 14 pixels apart for a 13 pixel font, and each starts at its own offset so that
        // the words do not line up in columns: y = 14 shifts the row by 14, y = 28 by 28, y = 42
        // by 5.
        for (int y = 0; y < height(); y += 14)
            painter.drawText(QPoint(-(y % 37), y + 11), line);
    }
};

// Relative luminance and contrast as the accessibility guidelines define them.
double luminance(QColor colour)
{
    // Undoes the gamma curve of one sRGB channel, from 0 to 1. The three weights below add up to
    // 1, so black gives 0 and white gives 1.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the arguments does not matter. Equal luminances give 1, and white against black
// gives 1.05 / 0.05 = 21, the largest possible ratio.
double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The darkest and the lightest luminance in a region of an image.
std::pair<double, double> luminanceRange(const QImage& image, QRect region)
{
    // Each bound starts at the opposite extreme, so the first pixel replaces both; an empty region
    // returns {1, 0}. The region is in the image's own pixels and has to lie inside it. QRect's
    // right() and bottom() are the last pixels inside, hence the <= in the loops.
    double darkest = 1;
    double lightest = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    }
    return {darkest, lightest};
}

// One editor serves the whole suite and witnesses the focus: while activeWindow() equals
// editorWindow, the hub has not taken it. Each test gets its own store, settings folder and hub,
// and drives the hub by writing the session state directly, without recording anything.
class HubDesktop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Grey, as a compositor paints it, so that the black hub stands out in screenshots without one too.
        output({QStringLiteral("xsetroot"), QStringLiteral("-solid"), QStringLiteral("#808080")});
        editor = new QProcess;
        editor->start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server")});
        // The search prints nothing until the editor's window is visible, so empty output means
        // that it has to be asked again.
        ASSERT_TRUE(runUntil([] {
            return !output({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--class"), QStringLiteral("mousepad")})
                        .isEmpty();
        }));
        // The search prints one window id a line. As output() trims the final line break, last()
        // is an id and not an empty string.
        editorWindow = output({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--class"), QStringLiteral("mousepad")})
                           .split(QLatin1Char('\n'))
                           .last();
        // With --sync xdotool waits until the window is active, so the tests start with the focus
        // in the editor.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), editorWindow});
    }

    static void TearDownTestSuite()
    {
        editor->kill();
        editor->waitForFinished();
        delete editor;
    }

    void SetUp() override
    {
        // Only the value 1 fixes the settings; otherwise they follow the desktop's screens. This
        // comes before makeHub, so the hub is built under the chosen settings.
        if (qEnvironmentVariableIntValue("HUB_REDUCE_MOTION") == 1)
            InterfaceEnvironment::current().set(false, true, !screens.compositing());
        else
            InterfaceEnvironment::current().follow(nullptr, &screens);
        makeHub();
    }

    // The hub goes first, and its queued events run while the store, the screens and the fakes it
    // was given still exist.
    void TearDown() override
    {
        hub.reset();
        runPending();
    }

    // Builds everything from the settings up, on the fixture's own screens when given none. A
    // second call in the same test acts as a restart: the folder is the same, so settings.json
    // written by the previous store is read again. The old hub goes before the store it refers to,
    // and the store before the settings and keychain it was given.
    void makeHub(Screens* on = nullptr)
    {
        hub.reset();
        store.reset();
        settings = std::make_unique<SettingsFile>(folder.filePath(QStringLiteral("settings.json")));
        keychain = std::make_unique<KeychainStore>(*fake.desktop.secrets);
        store = std::make_unique<AppStore>(AppStore::Services{
            fake.desktop, *settings, *keychain, account, local, folder.filePath(QStringLiteral("history.encrypted"))});
        hub = std::make_unique<RecordingPanel>(HubSubjects{*store, store->session(), store->library()},
            HubServices{on ? *on : screens, waveform,
                [this](const QString& text) { return fake.clipboard->setText(text); }, {}},
            false);
        // The session gets a plain pointer; the fixture still owns the hub. A new store has a new
        // session, so this is needed on every rebuild.
        store->session().setHub(hub.get());
    }

    static QString activeWindow() { return output({QStringLiteral("xdotool"), QStringLiteral("getactivewindow")}); }

    // The hub point's position on the screen, in Qt's coordinates.
    QPoint onScreen(QPointF hubPoint) const
    {
        // Hub points count y upwards from the bottom of the primary screen, Qt downwards from the
        // top. On a screen at (0, 0) that is 1080 high, a hub y of 1070 becomes 10.
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        return QPoint(int(hubPoint.x()), int(primary.y() + primary.height() - hubPoint.y()));
    }

    // Reads the screen itself, not a widget's own rendering, so it shows what lies on top there.
    // Each call grabs anew, which lets runUntil wait for a colour to appear.
    QColor pixelAt(QPoint point) const
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
    }

    // Asks for the velocity too, because a movement that overshoots passes through its target at
    // speed before it comes to rest there.
    bool settledOut(double value) const
    {
        return std::abs(hub->liquid().out().value - value) < 0.01 && std::abs(hub->liquid().out().velocity) < 0.01;
    }

    static inline QProcess* editor = nullptr;
    static inline QString editorWindow;
    // Lives as long as the test, so a hub built later in the same test finds the files of the
    // earlier one.
    QTemporaryDir folder;
    X11Screens screens;
    // Refers to screens and therefore has to be declared after it.
    HousedScreens housed{screens};
    FakeDesktop fake = makeFakeDesktop();
    FakeAccount account;
    FakeLocalModels local;
    // Shared with the hub: levels that a test appends here are the voice that the bars follow.
    WaveformSignal waveform;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<KeychainStore> keychain;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<RecordingPanel> hub;
};

TEST_F(HubDesktop, ComesOutForADictationFollowsTheVoiceShowsEachPhaseAndLeaves)
{
    // At rest the hub leaves a dark bulge at its edge.
    const std::optional<HubGeometry> g = hub->geometry();
    ASSERT_TRUE(g && g->liquidAnchor());
    // Beside the resting dots, which lie in its middle.
    const QPointF inward = g->liquidAnchor()->inward;
    // Goes 2 inward and 12 along the edge, which is the inward direction turned by a quarter. At
    // the top edge inward is (0, -1), so the point lies 12 to the right of the anchor and 2 below
    // the edge.
    const QPoint bulge = onScreen(g->liquidAnchor()->point + inward * 2 + QPointF(-inward.y(), inward.x()) * 12);
    ASSERT_TRUE(runUntil([&] { return pixelAt(bulge).lightness() < 40; }));
    screenshot(QStringLiteral("1-resting"));
    store->sessionState().phase = SessionPhase::preparing;
    hub->show();
    store->sessionState().phase = SessionPhase::recording;
    ASSERT_TRUE(runUntil([&] { return settledOut(1); }));
    EXPECT_EQ(activeWindow(), editorWindow);

    // The bars rise with the voice.
    const double started = mediaTime();
    // Each turn of the wait appends another level, swinging between 0.2 and 0.8 with a peak about
    // every 0.35 s, until the tallest bar passes 0.3.
    ASSERT_TRUE(runUntil([&] {
        waveform.append(0.2f + 0.6f * float(std::abs(std::sin((mediaTime() - started) * 9))), mediaTime());
        const auto& heights = hub->liquid().view().heights;
        return *std::max_element(heights.begin(), heights.end()) > 0.3;
    }));
    screenshot(QStringLiteral("2-listening"));

    store->sessionState().phase = SessionPhase::transcribing;
    ASSERT_TRUE(runUntil([&] { return hub->liquid().state().mode == PixelGlyph::Mode::writing; }));
    screenshot(QStringLiteral("3-writing"));
    store->sessionState().phase = SessionPhase::complete;
    ASSERT_TRUE(runUntil([&] { return hub->completing(); }));
    screenshot(QStringLiteral("4-done"));
    // No phase is set here: after completion the hub has to leave by itself.
    ASSERT_TRUE(runUntil([&] { return !hub->presentation().active; }));
    // At rest only the slow refresh runs.
    ASSERT_TRUE(runUntil([&] { return !hub->liquid().frameTimerRunning() && hub->liquid().restTimerRunning(); }));

    // A notice stretches the blob to show it.
    store->sessionState().phase = SessionPhase::idle;
    // The phase has gone back to idle, so that complete is a change once more, and the notice is
    // in place before that change.
    store->sessionState().overlayNotice = QStringLiteral("Copied");
    store->sessionState().phase = SessionPhase::complete;
    ASSERT_TRUE(runUntil([&] { return hub->liquid().stretch().value > 0.99; }));
    // The compositor shows a new frame a little later: below the end of the text the body is black on screen.
    const QRect window = hub->liquid().window().geometry();
    const QPoint belowText(window.right() - 30, onScreen(g->liquidAnchor()->point + inward * 21).y() + 8);
    ASSERT_TRUE(runUntil([&] { return pixelAt(belowText).lightness() < 40; }));
    screenshot(QStringLiteral("5-notice"));
    EXPECT_EQ(activeWindow(), editorWindow);
}

TEST_F(HubDesktop, ClicksBesideItReachTheWindowBelowAndItStaysAboveAFullScreenWindow)
{
    Backdrop backdrop;
    backdrop.showFullScreen();
    // Until the window is exposed, neither the pixels nor the clicks below would say anything
    // about it.
    ASSERT_TRUE(runUntil([&] { return backdrop.windowHandle()->isExposed(); }));
    hub->show();
    store->sessionState().phase = SessionPhase::recording;
    ASSERT_TRUE(runUntil([&] { return settledOut(1); }));
    const std::optional<HubGeometry> g = hub->geometry();
    ASSERT_TRUE(g && g->liquidAnchor());
    // The offset goes straight down, so it holds for a hub at the top edge, where a fresh settings
    // folder leaves it.
    const QPointF centre = g->liquidAnchor()->point + QPointF(0, -21);
    // The body beside the glyph is black.
    const QPoint body = onScreen(centre + QPointF(-17, 0));
    ASSERT_TRUE(runUntil([&] { return pixelAt(body).lightness() < 40; })) << "the blob is not on top";
    screenshot(QStringLiteral("6-above-full-screen"));

    const QPoint beside = onScreen(centre + QPointF(-60, 0));
    xdotool(mouseMoveTo(beside) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return backdrop.presses > 0; }));
    const QPoint on = onScreen(centre);
    xdotool(mouseMoveTo(on) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    // The condition is never true, so this only turns the event loop for 300 ms. It gives the
    // second press time to arrive before the count is compared.
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(backdrop.presses, 2) << "a click on a blob without a stop control passes through too";
}

TEST_F(HubDesktop, DraggedToAnEdgeItStaysThereAfterARestart)
{
    ASSERT_TRUE(runUntil([&] { return hub->tab().isVisible(); }));
    // On the bulge that the resting blob leaves at the top edge, which is all there is of it without a compositor.
    const QPoint from(hub->tab().geometry().center().x(), hub->tab().geometry().top() + 2);
    // The button stays down across the separate xdotool calls below, until the mouseup.
    xdotool(mouseMoveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (int step = 1; step <= 10; ++step) {
        // Ten equal steps along a straight line; the tenth lands exactly on the target, 4 pixels
        // from the left edge at mid-height. Pending events run after each step, so the hub sees a
        // movement and not a single jump.
        const QPoint to = from + (QPoint(screen.left() + 4, screen.center().y()) - from) * step / 10;
        xdotool(mouseMoveTo(to));
        runPending();
    }
    // The result is kept and asserted only after the mouseup. An assertion that failed here would
    // leave the test with the button still held down on the X server, for the tests that follow.
    const bool dragging = runUntil([&] { return hub->liquid().dragging(); });
    screenshot(QStringLiteral("7-dragging"));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(dragging);
    ASSERT_TRUE(runUntil([&] { return !hub->dragging(); }));
    // The spot is a variant; get_if gives null when it holds something other than an edge.
    const auto* edge = std::get_if<HubPlacement::Edge>(&store->preferences->hubPlacement().spot());
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->edge, HubEdge::left);
    ASSERT_TRUE(runUntil([&] { return !hub->liquid().arriving(); }));
    screenshot(QStringLiteral("8-left-edge"));

    // The new hub knows of the left edge only through the saved settings.
    makeHub();
    ASSERT_TRUE(runUntil([&] { return hub->tab().isVisible(); }));
    EXPECT_LE(hub->tab().geometry().left(), screen.left() + 1);
}

TEST_F(HubDesktop, HoveringOpensItOutAndThenTheClipboardPopup)
{
    store->library().clipboardItems = std::vector{ClipboardEntry{QUuid::createUuid(), QDateTime::currentDateTime(),
        QStringLiteral("Lunch at one?"), QStringLiteral("Mousepad"), {}}};
    ASSERT_TRUE(runUntil([&] { return hub->tab().isVisible(); }));
    // At rest the hub does not poll the pointer; the server's report of its motion wakes it.
    ASSERT_TRUE(screens.reportsPointerMotion());
    ASSERT_TRUE(runUntil([&] { return !hub->pointerPolling(); }));
    const QPoint tab = hub->tab().geometry().center();
    xdotool(mouseMoveTo(tab));
    ASSERT_TRUE(runUntil([&] { return hub->presentation().expanded && hub->panel().isVisible(); }));
    // The button's position is read only now, with the strip opened out and the panel visible.
    const QWidget* button = hub->strip().clipboardButton();
    const QPoint over = button->mapToGlobal(button->rect().center());
    xdotool(mouseMoveTo(over));
    ASSERT_TRUE(runUntil([&] { return hub->clipboardPanel().isVisible(); }));
    screenshot(QStringLiteral("9-clipboard"));
    EXPECT_EQ(activeWindow(), editorWindow);

    // Far enough to leave both the strip and the popup, so both have to close and the polling has
    // to stop again.
    xdotool(mouseMoveTo(QPoint(tab.x() + 400, tab.y() + 400)));
    ASSERT_TRUE(runUntil([&] { return !hub->presentation().expanded && !hub->clipboardPanel().isVisible(); }));
    EXPECT_TRUE(runUntil([&] { return !hub->pointerPolling(); }));
}

TEST_F(HubDesktop, OffersTextThatCouldNotBeInserted)
{
    hub->show();
    store->sessionState().phase = SessionPhase::recording;
    Transcript note;
    note.text = QStringLiteral("The meeting moves to Thursday at ten.");
    // Transcript, notice and message are all in place before the phase turns to recovery, which
    // brings up the panel.
    store->sessionState().lastTranscript = note;
    store->sessionState().overlayNotice = QStringLiteral("Copied");
    store->sessionState().message = QStringLiteral("This field does not take text.");
    store->sessionState().phase = SessionPhase::recovery;
    ASSERT_TRUE(runUntil([&] { return hub->resultPanel().isVisible(); }));
    // isVisible() is only Qt's own flag; isExposed() tells that the window system is showing the
    // window, which the click below needs.
    ASSERT_TRUE(runUntil([&] { return hub->resultPanel().windowHandle()->isExposed(); }));
    runUntil([] { return false; }, std::chrono::milliseconds(400));
    screenshot(QStringLiteral("10-result"));
    EXPECT_EQ(activeWindow(), editorWindow);
    const QWidget* copy = reinterpret_cast<const QWidget*>(hub->resultView().copyButton());
    const QPoint at = copy->mapToGlobal(copy->rect().center());
    xdotool(mouseMoveTo(at) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    // The text goes to the fake clipboard through the function given to the hub in makeHub.
    ASSERT_TRUE(runUntil([&] { return fake.clipboard->text() == note.text; }));
    EXPECT_EQ(activeWindow(), editorWindow);
}

TEST_F(HubDesktop, ThePanelsTextReadsOverABusyPage)
{
    BusyPage page;
    page.showFullScreen();
    ASSERT_TRUE(runUntil([&] { return page.windowHandle()->isExposed(); }));
    hub->show();
    store->sessionState().phase = SessionPhase::recording;
    Transcript note;
    note.text = QStringLiteral("The meeting moves to Thursday at ten.");
    store->sessionState().lastTranscript = note;
    store->sessionState().overlayNotice = QStringLiteral("Copied");
    store->sessionState().phase = SessionPhase::recovery;
    ASSERT_TRUE(runUntil([&] { return hub->resultPanel().isVisible(); }));
    ASSERT_TRUE(runUntil([&] { return hub->resultPanel().windowHandle()->isExposed(); }));
    runUntil([] { return false; }, std::chrono::milliseconds(400)); // the compositor's next frame
    screenshot(QStringLiteral("14-result-over-a-busy-page"));

    const QWidget* body = hub->resultView().body()->viewport();
    // Widget positions are in Qt's logical pixels and the grabbed image in device pixels. At a
    // ratio of 1.5, the margin's 4 rows become 6.
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect text(body->mapToGlobal(QPoint(0, 0)) * ratio, body->size() * ratio);
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // The backing beside the text, where only the page can show through, and the text's own strokes.
    const QRect margin(text.left(), text.bottom() + 1, text.width(), int(4 * ratio));
    const auto [backDark, backLight] = luminanceRange(shown, margin);
    const auto [textDark, textLight] = luminanceRange(shown, text);
    // Compares the brightest pixel of the strokes with the brightest of the backing, the hardest
    // case for light text. For a ratio of 7, even pure white needs a backing no lighter than 0.1:
    // 1.05 / 0.15 = 7.
    const double readable = contrast(textLight, backLight);
    // An opaque, even backing would give 1. If its darkest pixel is 0.02, the limit of 1.1 lets
    // the lightest reach 0.027, as 0.077 / 0.07 = 1.1.
    const double showThrough = contrast(backLight, backDark);
    std::cout << "Result panel over a busy page: text " << readable << ":1 against the lightest backing, the page "
              << showThrough << ":1 through the backing" << std::endl;
    EXPECT_GE(readable, 7.0);
    // The page's own text stays far fainter than the panel's.
    EXPECT_LE(showThrough, 1.1);
}

TEST_F(HubDesktop, BesideAHousingTheStripGrowsOutOfItsSides)
{
    // Replaces the hub from SetUp with one that sees the housing.
    makeHub(&housed);
    ASSERT_TRUE(hub->geometry() && hub->geometry()->atNotch());
    const QRect housing = *housed.screens().front().notch;
    const int middle = housing.center().y();
    // Within the right wing beyond the stop button, and where the left wing would be.
    const QPoint rightWing(housing.right() + 80, middle);
    // For a housing from x = 859 to 1058 at the top of the screen, the two points are x = 1138 and
    // x = 819, both at y = 15.
    const QPoint leftWing(housing.left() - 40, middle);
    auto dark = [&](QPoint point) { return pixelAt(point).lightness() < 40; };

    // Set before the recording starts; the stop button expected below belongs to a hands-free
    // recording.
    store->sessionState().handsFreeRecording = true;
    hub->show();
    store->sessionState().phase = SessionPhase::recording;
    ASSERT_TRUE(runUntil([&] { return hub->presentation().waveform && !hub->strip().revealAnimating(); }));
    ASSERT_TRUE(runUntil([&] { return dark(rightWing); }));
    // Means something only after the right wing has been seen dark: before the strip is drawn, the
    // left side would pass in any case.
    EXPECT_FALSE(dark(leftWing));
    EXPECT_TRUE(hub->strip().stopButton()->isVisible());
    screenshot(QStringLiteral("11-housing-recording"));
    EXPECT_EQ(activeWindow(), editorWindow);

    hub->hide();
    store->sessionState().phase = SessionPhase::idle;
    ASSERT_TRUE(runUntil([&] { return !hub->panel().isVisible(); }));
    runPending(); // the hub's queued reaction to the idle phase
    // Pressed as assistive technology presses it, the hub opens out and stays open while the pointer is away.
    ASSERT_TRUE(doAccessibleAction(&hub->tabView(), QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(runUntil([&] { return !hub->strip().revealAnimating() && dark(leftWing); }));
    screenshot(QStringLiteral("12-housing-opened"));

    // Takes back the press, which would otherwise keep the hub open and the left wing dark.
    hub->setExpanded(false);
    store->sessionState().dictationTone = DictationTone::casual;
    hub->showTone();
    ASSERT_TRUE(runUntil([&] { return !hub->strip().revealAnimating() && !dark(leftWing); }));
    ASSERT_TRUE(runUntil([&] { return hub->strip().feedbackLabel()->isVisible(); }));
    // Below the notice's text, once the window has been shown again and drawn.
    ASSERT_TRUE(runUntil([&] { return dark(QPoint(housing.right() + 40, middle + 10)); }));
    screenshot(QStringLiteral("13-housing-tone"));
}

} // namespace
} // namespace zindle::testing
