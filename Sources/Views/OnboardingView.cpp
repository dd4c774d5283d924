/*
 * Runs the first setup as a sheet of seven pages, one for each step, with Close, Back and Continue
 * below. advance() walks to the next step that offered() allows, and showStep() alone changes the
 * page, the practice mode, the buttons and the stored checkpoint. The pages watch the shared state
 * and redraw themselves through their refresh methods. The checkpoint lets an interrupted setup
 * resume at its step; finishing or closing the sheet removes it and marks the setup completed. The
 * settings and the account may both be null.
 */
#include "Views/OnboardingView.h"

#include "Account/CustomerAccount.h"
#include "AppStore/AppShared.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/Onboarding.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Core/OnboardingLesson.h"
#include "Kit/Bindings.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandMark.h"
#include "Kit/Controls.h"
#include "Kit/HeyZindleTitle.h"
#include "Kit/MagicReveal.h"
#include "Kit/SparkleBurst.h"
#include "Kit/Surfaces.h"
#include "Kit/VoiceSignatureView.h"
#include "Kit/ZindleKeycapHero.h"
#include "Storage/SettingsFile.h"
#include "Views/ControlRows.h"
#include "Views/CustomerAccountView.h"
#include "Views/MainWindow.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>

#include <tuple>

namespace zindle {

namespace {

// The step is stored as a plain number, so this must change whenever the steps are reordered,
// added or removed. A checkpoint with another version is ignored, and the setup starts at the
// welcome page.
constexpr int checkpointVersion = 4;

// In the order of the lesson picker's segments, because makePractice() turns an index in one into
// an index in the other.
constexpr OnboardingLesson lessons[] = {
    OnboardingLesson::email, OnboardingLesson::correction, OnboardingLesson::selection};

// The selection lesson's sample holds exactly one time, so that "make that four" has one time to change.
const QString sampleMessage = QStringLiteral("Let's meet at 3 pm.");

QString lessonInstruction(OnboardingLesson lesson)
{
    // There is no default case, so the compiler can warn when a new lesson has no instruction.
    switch (lesson) {
    case OnboardingLesson::email:
        return QStringLiteral("Hold the button and say a short e-mail, for example: “Hi Sam, thanks for the notes. "
                              "Let's talk tomorrow. Best, Alex.”");
    case OnboardingLesson::correction:
        return QStringLiteral("Change your mind while you speak: “Let's meet on Tuesday, no, Wednesday.”");
    case OnboardingLesson::selection:
        return QStringLiteral("Highlight the sample below, then hold the button and say “make that four”.");
    }
    return {};
}

// The fallback is asked first because it goes together with a mode: with it on, the route is
// "automatic" whatever the mode is.
QString routeName(const AppShared& app)
{
    if (app.automaticOfflineFallback)
        return QStringLiteral("automatic");
    return app.mode.get() == ProcessingMode::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

// Callers rely on this shape: they cast the layout to QVBoxLayout, and makeReady() takes the
// heading as item 0 and the paragraph as item 1.
QWidget* stepPage(const QString& title, const QString& detail)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    QLabel* heading = textLabel(title, 30, QFont::DemiBold);
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(paragraph(detail, 14));
    return page;
}

QWidget* emblem()
{
    auto* view = new BrandEmblem;
    view->setFixedSize(48, 48);
    return view;
}

// The brand key fills the room under the words; it lands and is pressed once, never in a loop.
void addKeycapHero(QVBoxLayout* column)
{
    column->addStretch();
    column->addWidget(new ZindleKeycapHero(120, false), 0, Qt::AlignHCenter);
    column->addStretch();
}

} // namespace

OnboardingView::OnboardingView(AppShared& app, DictationSession& session, Onboarding& onboarding, ProviderKeys& keys,
    LocalModelsState& localModels, const WaveformSignal& waveform, SettingsFile* settings, CustomerAccount* account,
    QWidget* parent)
    : QDialog(parent),
      app_(app),
      session_(session),
      onboarding_(onboarding),
      keys_(keys),
      localModels_(localModels),
      waveform_(waveform),
      settings_(settings),
      account_(account)
{
    setWindowTitle(QStringLiteral("Set up Zindle"));
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, so it has to be created with new, and no pointer to it
    // may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // At most 720 by 560, and in each direction no larger than the main window's initial size on
    // this screen. The background does not exist yet, which works because Qt holds back the resize
    // event of a hidden widget until it is shown.
    resize(QSize(720, 560).boundedTo(MainWindow::sizesFor(screen()->availableGeometry().size()).initial));
    applyWindowPalette(this);
    background_ = new VimboBackground(this);
    background_->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 36, 40, 32);
    column->setSpacing(24);
    pages_ = new QStackedWidget;
    // The order must be that of Step, since showStep() uses the step's number as the page index.
    // Pages of steps that are not offered are built too, so that the numbers hold.
    pages_->addWidget(makeWelcome());
    pages_->addWidget(makePermissions());
    pages_->addWidget(makePractice());
    pages_->addWidget(makeChoose());
    pages_->addWidget(makeAccount());
    pages_->addWidget(makeSetup());
    pages_->addWidget(makeReady());
    column->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    close_ = new BrandButton(QStringLiteral("Close"), BrandButton::Style::secondary);
    back_ = new BrandButton(QStringLiteral("Back"), BrandButton::Style::secondary);
    next_ = new BrandButton(QStringLiteral("Continue"), BrandButton::Style::primary);
    next_->setDefault(true);
    // In a dialog, a push button with the focus would otherwise take the Enter key; this leaves
    // Enter to Continue.
    for (BrandButton* button : {close_, back_})
        button->setAutoDefault(false);
    buttons->addWidget(close_);
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    column->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(back_, &QPushButton::clicked, this, [this] { advance(-1); });
    connect(next_, &QPushButton::clicked, this, [this] {
        if (step_ == Step::ready)
            finish();
        else
            advance(1);
    });

    // Comes before the first showStep(), which may already switch the practice on; done() and the
    // destructor undo it.
    onboarding_.setActive(true);
    Step start = Step::welcome;
    if (settings_) {
        if (const std::optional<QByteArray> data = settings_->data(checkpointKey)) {
            const QJsonObject checkpoint = QJsonDocument::fromJson(*data).object();
            // Missing or broken data falls through to the welcome page: text that is not JSON
            // gives an empty object, a missing step gives -1, and a missing version gives 0, which
            // is not the current one.
            const int stored = checkpoint.value(QStringLiteral("step")).toInt(-1);
            if (checkpoint.value(QStringLiteral("version")).toInt() == checkpointVersion && stored >= 0 &&
                stored <= int(Step::ready))
                start = Step(stored);
        }
    }
    // A trace: the stored step is practice and there is no cloud. Starting from permissions,
    // advance(1) passes over practice, lands on choose and remembers that in pastPractice_, which
    // a plain showStep() would not do.
    if (start == Step::practice && !offered(start)) {
        // No cloud to practise with yet: on as Continue would go, and back to the practice when it comes.
        step_ = Step::permissions;
        advance(1);
    } else {
        // Another step that is no longer offered, such as setup after a change to the cloud alone,
        // starts over at the welcome page.
        showStep(offered(start) ? start : Step::welcome);
    }
    // These are the values behind offered(Step::practice) that can change while the sheet is open.
    // When one of them does, the user may be taken back to the practice that was passed over.
    if (account_)
        watch(this, [this] { practiceAvailabilityChanged(); }, account_->onboardingCloudReady);
    watch(this, [this] { practiceAvailabilityChanged(); }, keys_.keySaved, app_.streamingEnabled);
}

// Covers a sheet destroyed without done(), for instance together with its parent. The checkpoint
// stays in that case, so the setup can resume.
OnboardingView::~OnboardingView()
{
    onboarding_.setActive(false);
}

// A checkpoint means a setup was begun and not ended, so it is due even if an earlier one was
// completed. Without one it is due only when it was never completed and no mode is stored, so
// settings that already hold a mode do not bring the sheet up.
bool OnboardingView::due(const SettingsFile& settings)
{
    if (settings.contains(checkpointKey))
        return true;
    return !settings.boolean(completedKey).value_or(false) && !settings.contains(QLatin1StringView("mode"));
}

QWidget* OnboardingView::makeWelcome()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(emblem(), 0, Qt::AlignLeft);
    column->addWidget(new HeyZindleTitle(76, 0.2), 0, Qt::AlignLeft);
    column->addWidget(paragraph(QStringLiteral("Hold a key, speak, let go: clean text appears in whichever app has the "
                                               "focus. A minute of setting up, and your voice is ready to write."),
        14));
    addKeycapHero(column);
    return page;
}

QWidget* OnboardingView::makePermissions()
{
    QWidget* page = stepPage(QStringLiteral("Two things to allow."),
        QStringLiteral(
            "Zindle listens only while you hold the shortcut, and types only into the field you are using."));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // Adds one row and hands back its label and button, which refresh rewrites and hides later.
    // The sheet is the context of the connection, so the action cannot run after the sheet is
    // gone.
    const auto line = [&](const QString& title, const QString& action, std::function<void()> perform) {
        auto* row = new QHBoxLayout;
        QLabel* label = textLabel(title, 14, QFont::Medium);
        row->addWidget(label, 1);
        auto* button = new BrandButton(action, BrandButton::Style::secondary);
        button->setControlSize(ControlSize::small);
        button->setAccessibleName(action + u' ' + title);
        connect(button, &QPushButton::clicked, this, std::move(perform));
        row->addWidget(button);
        layout->addLayout(row);
        return std::pair{label, button};
    };
    std::tie(microphone_, allowMicrophone_) =
        line(QStringLiteral("Microphone"), QStringLiteral("Allow"), [this] { app_.requestMicrophone(); });
    std::tie(accessibility_, checkAccessibility_) =
        line(QStringLiteral("Type into your apps"), QStringLiteral("Check"), [this] {
            app_.requestAccessibility();
            app_.openSettings(QStringLiteral("Privacy_Accessibility"));
        });
    layout->addStretch();
    const auto refresh = [this] {
        // What is already allowed has nothing left to allow or check.
        allowMicrophone_->setVisible(!app_.microphoneAllowed);
        checkAccessibility_->setVisible(!app_.accessibilityAllowed);
        microphone_->setText(app_.microphoneAllowed ? QStringLiteral("Microphone · allowed")
                                                    : QStringLiteral("Microphone · not available yet"));
        // With the keys there, what is missing is the desktop's accessibility bus.
        accessibility_->setText(app_.accessibilityAllowed ? QStringLiteral("Type into your apps · allowed")
                : app_.hotkeyActive ? QStringLiteral("Type into your apps · accessibility is switched off")
                                    : QStringLiteral("Type into your apps · this desktop gives no keyboard shortcut"));
    };
    // Each value read in refresh is listed here; one left out would keep its old text until
    // another changed. The call below fills the rows for the first time.
    watch(page, refresh, app_.microphoneAllowed, app_.accessibilityAllowed, app_.hotkeyActive);
    refresh();
    return page;
}

QWidget* OnboardingView::makeChoose()
{
    QWidget* page = stepPage(QStringLiteral("Where should your words be made?"),
        QStringLiteral("You can change this at any time in Processing."));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(new ModeCard(app_, keys_, localModels_, ProcessingMode::local, QStringLiteral("laptopcomputer"),
                       QStringLiteral("Private and offline. Speech and cleanup run on this computer."), false),
        1);
    row->addWidget(new ModeCard(app_, keys_, localModels_, ProcessingMode::api, QStringLiteral("cloud"),
                       QStringLiteral("Online dictation and cleanup. No local download required."), false),
        1);
    // This card and the one before share ProcessingMode::api; the last argument is what sets the
    // automatic route apart from the plain cloud one.
    row->addWidget(
        new ModeCard(app_, keys_, localModels_, ProcessingMode::api, QStringLiteral("arrow.triangle.2.circlepath"),
            QStringLiteral("Recommended. Easy dictation stays local. More involved cleanup can use the cloud."), true),
        1);
    layout->addLayout(row);
    layout->addStretch();
    // The checkpoint holds the route as well as the step, so a choice made here is stored at once
    // and not only on Continue.
    watch(page, [this] { saveCheckpoint(); }, app_.mode, app_.automaticOfflineFallback);
    return page;
}

QWidget* OnboardingView::makeReady()
{
    // The texts depend on the route and are set in refreshReady(). Both labels are fetched before
    // the emblem goes in at index 0, because that moves them to 1 and 2.
    QWidget* page = stepPage(QString(), QString());
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    readyTitle_ = static_cast<QLabel*>(column->itemAt(0)->widget());
    readyDetail_ = static_cast<QLabel*>(column->itemAt(1)->widget());
    column->insertWidget(0, emblem(), 0, Qt::AlignLeft);
    addKeycapHero(column);
    // Covers the shortcut in the sentence as well as the route, the models, the keys and the
    // sign-in, so that a download or key that arrives while this page is open turns "Almost
    // ready." into "You're ready."
    watch(
        page, [this] { refreshReady(); }, app_.heldShortcut, app_.mode, app_.automaticOfflineFallback,
        localModels_.modelsInstalled, keys_.keySaved, app_.streamingEnabled, app_.streamingProvider,
        keys_.streamingKeySaved, keys_.openAIKeySaved, keys_.elevenLabsKeySaved, app_.accountSignedIn);
    refreshReady();
    return page;
}

void OnboardingView::refreshReady()
{
    // A route that cannot turn speech into text yet (its download failed or was skipped, or it has no key) makes
    // the sheet say what is missing rather than promise words.
    if (const std::optional<QString> missing = app_.missingForDictation()) {
        readyTitle_->setText(QStringLiteral("Almost ready."));
        // Only the local route has a page in this sheet to go back to for the missing part, so it
        // gets its own sentence; the other routes show the reason as given.
        readyDetail_->setText(app_.nextDictationMode() == ProcessingMode::local
                ? QStringLiteral("The local models are not on this computer yet. Go back to download them, or "
                                 "download them later from Models.")
                : *missing);
    } else {
        readyTitle_->setText(QStringLiteral("You're ready."));
        readyDetail_->setText(QStringLiteral("Hold ") + shortcutLabel(app_.heldShortcut) +
            QStringLiteral(" in any text field, speak, and let go. Your words appear where you were typing."));
    }
    // The button's label rests on the same answer as the title, so both are renewed together.
    refreshNext();
}

void OnboardingView::refreshNext()
{
    if (!next_)
        return; // the pages are made before the buttons
    // On the last page the button promises dictation only when it can work, but the setup can be
    // finished either way.
    const bool canDictate = !app_.missingForDictation();
    next_->setText(step_ != Step::ready ? QStringLiteral("Continue")
            : canDictate                ? QStringLiteral("Start dictating")
                                        : QStringLiteral("Finish"));
}

// Decides which steps advance() stops at. It is asked anew at each move, so choosing the local
// route on one page brings in the setup page further on. Welcome, permissions, choose and ready
// are always offered, which gives the walk a place to stop in both directions.
bool OnboardingView::offered(Step step) const
{
    switch (step) {
    case Step::practice:
        // The practice runs in the cloud: with the user's own key, or with the account's preview.
        return keys_.keySaved ? app_.cloudAvailable() : account_ && account_->onboardingCloudReady;
    case Step::account:
        return account_ && account_->hasBackend();
    case Step::setup:
        // The automatic route needs the models too, because part of its work is done on this
        // computer.
        return app_.mode.get() == ProcessingMode::local || app_.automaticOfflineFallback;
    default:
        return true;
    }
}

QWidget* OnboardingView::makePractice()
{
    QWidget* page =
        stepPage(QStringLiteral("Try it once."), QStringLiteral("A practice dictation: nothing is pasted or saved."));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    lesson_ = new SegmentedPicker({QStringLiteral("E-mail"), QStringLiteral("Correction"), QStringLiteral("Selection")},
        QStringLiteral("Lesson"));
    // Turns a lesson into its place in lessons and back: correction gives 1, and index 1 gives
    // correction. The picker therefore needs exactly as many segments as lessons has entries.
    bindSelection<OnboardingLesson>(
        lesson_, onboarding_.lesson,
        [](const OnboardingLesson& lesson) {
            return int(std::find(std::begin(lessons), std::end(lessons), lesson) - std::begin(lessons));
        },
        [](int index) { return lessons[index]; });
    layout->addWidget(labelledPicker(QStringLiteral("Lesson"), lesson_));
    lessonText_ = paragraph(QString(), 13, QFont::Normal, BrandTheme::ink);
    layout->addWidget(lessonText_);
    sample_ = roundedField(QStringLiteral("Sample message"));
    sample_->setText(sampleMessage);
    // Read-only text can still be highlighted, which is all the lesson needs, and the sample keeps
    // its one time.
    sample_->setReadOnly(true);
    // Each change of the highlight is passed on, an emptied one included, so the practice works on
    // what is highlighted now.
    connect(sample_, &QLineEdit::selectionChanged, this, [this] { onboarding_.selection = sample_->selectedText(); });
    layout->addWidget(sample_);

    auto* row = new QHBoxLayout;
    hold_ = new BrandButton(QStringLiteral("Hold to practise"), BrandButton::Style::primary);
    hold_->setAutoDefault(false);
    // Held like the shortcut: pressing (or Space) starts, letting go finishes.
    connect(hold_, &QPushButton::pressed, this, [this] { session_.begin({}); });
    // The session may have ended or failed while the button was still held, so a release finishes
    // it only in the two phases where there is something to finish.
    connect(hold_, &QPushButton::released, this, [this] {
        if (app_.sessionState().phase == SessionPhase::recording ||
            app_.sessionState().phase == SessionPhase::preparing)
            session_.finish();
    });
    row->addWidget(hold_);
    auto* signature = new VoiceSignatureView(waveform_);
    signature->setFixedSize(56, 36);
    bind(app_.sessionState().phase, signature, [signature](SessionPhase phase) { signature->setPhase(phase); });
    row->addWidget(signature);
    row->addStretch();
    layout->addLayout(row);

    auto* result = new QWidget;
    auto* resultColumn = new QVBoxLayout(result);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(6);
    practiceRaw_ = paragraph(QString(), 12);
    practiceText_ = paragraph(QString(), 16, QFont::Medium, BrandTheme::ink);
    practiceReveal_ = new MagicReveal(practiceText_);
    practiceText_->setGraphicsEffect(practiceReveal_);
    practiceLine_ = textLabel(QString(), 11, QFont::Normal, BrandTheme::muted);
    practiceMessage_ = paragraph(QString(), 12);
    for (QWidget* each : {static_cast<QWidget*>(practiceRaw_), static_cast<QWidget*>(practiceText_),
             static_cast<QWidget*>(practiceLine_), static_cast<QWidget*>(practiceMessage_)})
        resultColumn->addWidget(each);
    layout->addWidget(result);
    // The burst covers the sheet around the button it bursts from, above everything and taking no clicks.
    auto* burst = new SparkleBurst(SparkleBurst::Options{.radius = 170}, this);
    burst->setAttribute(Qt::WA_TransparentForMouseEvents);
    burst->resize(360, 360);
    burst->hide();
    layout->addStretch();

    watch(
        page,
        [this, burst] {
            refreshPractice();
            // The watch also fires when the practice is reset or its text changes without success;
            // the texts are then renewed but nothing bursts.
            if (!onboarding_.practiceSucceeded)
                return;
            // Half the burst's size is taken off to centre it on the button: with the button's
            // middle at (300, 400) the burst goes to (120, 220). This is worked out each time
            // because the button moves with the texts above it and with the sheet's size.
            burst->move(hold_->mapTo(this, hold_->rect().center()) - QPoint(180, 180));
            burst->show();
            burst->raise();
            // Adding one gives a new value each time, so a second success is not mistaken for the
            // first.
            burst->setTrigger(burst->trigger() + 1);
        },
        onboarding_.practiceSucceeded, onboarding_.practiceText);
    // These changes only renew the texts. They are kept apart from the watch above so that a
    // change of lesson or phase after a success does not set off the burst again.
    watch(
        page, [this] { refreshPractice(); }, onboarding_.lesson, onboarding_.practiceRawText,
        onboarding_.practiceLatency, app_.sessionState().message, app_.sessionState().phase);
    refreshPractice();
    return page;
}

// Sets each text and its visibility together from the current state, so it can run at any time and
// in any order with the other refreshes. Parts without content are hidden and take up no room.
void OnboardingView::refreshPractice()
{
    const OnboardingLesson lesson = onboarding_.lesson;
    lessonText_->setText(lessonInstruction(lesson));
    sample_->setVisible(lesson == OnboardingLesson::selection);
    const QString raw = onboarding_.practiceRawText;
    practiceRaw_->setText(raw.isEmpty() ? QString() : QStringLiteral("You said: ") + raw);
    practiceRaw_->setVisible(!raw.isEmpty());
    practiceText_->setText(onboarding_.practiceText);
    practiceReveal_->setTrigger(onboarding_.practiceText);
    practiceText_->setVisible(!onboarding_.practiceText->isEmpty());
    practiceLine_->setVisible(onboarding_.practiceSucceeded);
    practiceLine_->setText(onboarding_.practiceLatency + QStringLiteral(" · ") + onboarding_.practiceOperation);
    practiceMessage_->setText(app_.sessionState().message);
    practiceMessage_->setVisible(!app_.sessionState().message->isEmpty());
    hold_->setText(app_.sessionState().phase == SessionPhase::recording ? QStringLiteral("Listening…")
                                                                        : QStringLiteral("Hold to practise"));
}

QWidget* OnboardingView::makeAccount()
{
    QWidget* page = stepPage(QStringLiteral("Your Zindle account."),
        QStringLiteral("Sign in for cloud dictation without a key of your own. You can skip this and sign in later "
                       "from Account."));
    // Built even when there is no account, to keep the later pages at their index; offered() then
    // keeps this step from being shown.
    static_cast<QVBoxLayout*>(page->layout())->addWidget(new CustomerAccountView(account_));
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

QWidget* OnboardingView::makeSetup()
{
    QWidget* page = stepPage(QStringLiteral("Bring the models home."),
        QStringLiteral("On this computer, speech and cleanup need the local models: one download, then they work "
                       "offline."));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    downloadSize_ = paragraph(QString(), 12);
    downloadSize_->hide();
    layout->addWidget(downloadSize_);
    installBar_ = new QProgressBar;
    // The bar counts in whole numbers, so progress from 0 to 1 is shown in thousandths: 0.427
    // becomes 427.
    installBar_->setRange(0, 1000);
    installBar_->setTextVisible(false);
    installBar_->setFixedHeight(6);
    installBar_->setAccessibleName(QStringLiteral("Download progress"));
    layout->addWidget(installBar_);
    installLine_ = paragraph(QString(), 12);
    layout->addWidget(installLine_);
    // Why a download failed is the store's message, which the window behind the sheet would otherwise keep to itself.
    installFailure_ = paragraph(QString(), 12, QFont::Normal, BrandTheme::ink);
    installFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(installFailure_);
    auto* row = new QHBoxLayout;
    download_ = new BrandButton(QStringLiteral("Download models"), BrandButton::Style::primary);
    download_->setAutoDefault(false);
    stop_ = new BrandButton(QStringLiteral("Stop"), BrandButton::Style::secondary);
    stop_->setAutoDefault(false);
    // A reference captured by reference leads to the object itself and not to this local name, so
    // the handlers stay valid after the function returns.
    LocalModelsState& models = localModels_;
    connect(download_, &QPushButton::clicked, this, [&models] { models.install(); });
    connect(stop_, &QPushButton::clicked, this, [&models] { models.stop(); });
    row->addWidget(download_);
    row->addWidget(stop_);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    // The page follows the store and not the buttons, so an install started or stopped elsewhere
    // shows here too.
    watch(
        page, [this] { refreshSetup(); }, models.installing, models.installProgress, models.installMessage,
        models.modelsInstalled, models.cleanupInstalled);
    refreshSetup();
    return page;
}

// Until this is called, the download size stays hidden. The function is kept and called at each
// refresh while a model is missing, progress changes included, so it should return quickly.
void OnboardingView::setBytesLeft(std::function<std::int64_t()> bytesLeft)
{
    bytesLeft_ = std::move(bytesLeft);
    refreshSetup();
}

void OnboardingView::refreshSetup()
{
    const LocalModelsState& models = localModels_;
    const bool installing = models.installing;
    // Speech and cleanup are separate downloads and both are needed. With only one installed, the
    // page still offers the download, and the size line asks for the other one alone.
    const bool ready = models.modelsInstalled && models.cleanupInstalled;
    // Clamped first, so a progress outside the range, such as 1.02, still gives a full bar of
    // 1000.
    installBar_->setValue(int(std::lround(std::clamp(models.installProgress.get(), 0.0, 1.0) * 1000)));
    installBar_->setVisible(installing || ready);
    installLine_->setText(ready && !installing ? QStringLiteral("The local models are ready.") : models.installMessage);
    downloadSize_->setVisible(bool(bytesLeft_) && !ready);
    if (bytesLeft_ && !ready)
        downloadSize_->setText(packDownloadLine(!models.modelsInstalled, !models.cleanupInstalled, bytesLeft_()));
    download_->setVisible(!ready);
    download_->setEnabled(!installing);
    download_->setText(installing ? QStringLiteral("Downloading…") : QStringLiteral("Download models"));
    stop_->setVisible(installing);
    // The sentence the store posts as an install ends is its reason; messages of other moments are not the sheet's.
    if (installing)
        installFailure_->clear();
    else if (wasInstalling_)
        installFailure_->setText(app_.sessionState().message);
    wasInstalling_ = installing;
    // An install that ends with both models in place also leaves a message here, but it is not a
    // failure and stays hidden.
    installFailure_->setVisible(!installing && !ready && !installFailure_->text().isEmpty());
    // A failed install's status line says what the failure line says.
    installLine_->setVisible(!installFailure_->isVisibleTo(this) || installFailure_->text() != installLine_->text());
}

// The one place where the step changes. The practice is switched off while step_ still names the
// old page, and the checkpoint is saved after step_ has the new one; in another order the practice
// could stay on, or the old step be stored.
void OnboardingView::showStep(Step step)
{
    // Forgotten on each move, so the jump back to the practice is possible only from the very page
    // reached by passing it. advance() has to set it after this call for the same reason.
    pastPractice_.reset();
    if (step_ == Step::practice && step != Step::practice)
        onboarding_.setPracticeEnabled(false);
    step_ = step;
    if (step == Step::practice)
        onboarding_.setPracticeEnabled(true);
    pages_->setCurrentIndex(int(step));
    back_->setVisible(step != Step::welcome);
    refreshNext();
    saveCheckpoint();
}

// Moves by 1 or -1 and passes over steps that are not offered. Back from ready, with neither setup
// nor account offered, it goes from 6 over 5 and 4 to choose at 3.
void OnboardingView::advance(int direction)
{
    int next = int(step_) + direction;
    bool passedPractice = false;
    while (next > int(Step::welcome) && next < int(Step::ready) && !offered(Step(next))) {
        passedPractice = passedPractice || Step(next) == Step::practice;
        next += direction;
    }
    // Keeps the result on a real page: Back on the welcome page would give -1 and stays at 0.
    const Step reached = Step(std::clamp(next, int(Step::welcome), int(Step::ready)));
    showStep(reached);
    // Only the way forward counts. A user going back past the practice is not to be pulled forward
    // into it when the cloud comes.
    if (passedPractice && direction > 0)
        pastPractice_ = reached;
}

void OnboardingView::practiceAvailabilityChanged()
{
    // An empty pastPractice_ equals no step, so nothing happens unless the user still stands where
    // the skip led. showStep() then clears it, and a later change of the keys does not move the
    // page again.
    if (pastPractice_ == step_ && offered(Step::practice))
        showStep(Step::practice);
}

// Called at each step and each change of route, and replaces the checkpoint as a whole. Without
// settings, the sheet works but cannot resume.
void OnboardingView::saveCheckpoint()
{
    if (!settings_ || finished_)
        return;
    const QJsonObject checkpoint{{QStringLiteral("version"), checkpointVersion}, {QStringLiteral("step"), int(step_)},
        {QStringLiteral("route"), routeName(app_)}};
    settings_->setData(checkpointKey, QJsonDocument(checkpoint).toJson(QJsonDocument::Compact));
}

void OnboardingView::finish()
{
    // Set before the checkpoint is removed, so that a later change of mode cannot write it back;
    // due() would take it for a setup still open.
    finished_ = true;
    if (settings_) {
        settings_->setBoolean(completedKey, true);
        settings_->remove(checkpointKey);
    }
    app_.section = QStringLiteral("Overview");
    accept();
}

// Also reached by Escape and by closing the window, which Qt turns into reject(). Leaving early
// counts as completed, just as finish() does, but the window behind keeps the section it was on.
void OnboardingView::reject()
{
    if (settings_) {
        settings_->setBoolean(completedKey, true);
        settings_->remove(checkpointKey);
    }
    QDialog::reject();
}

// Both accept() and reject() end here, so onboarding is switched off as soon as the sheet closes
// and does not wait for its deletion.
void OnboardingView::done(int result)
{
    onboarding_.setActive(false);
    QDialog::done(result);
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    // The background is in no layout, because it lies behind all of them, so it has to be fitted
    // to the sheet by hand.
    background_->setGeometry(rect());
    QDialog::resizeEvent(event);
}

} // namespace zindle
