#include "Views/OnboardingView.h"

#include "AppStore/AppStore.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandMark.h"
#include "Kit/Surfaces.h"
#include "Storage/SettingsFile.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>

namespace zindle {

namespace {

constexpr int checkpointVersion = 4;

QString routeName(const AppStore& store)
{
    if (store.automaticOfflineFallback)
        return QStringLiteral("automatic");
    return store.mode.get() == ProcessingMode::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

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

} // namespace

OnboardingView::OnboardingView(AppStore& store, SettingsFile* settings, QWidget* parent)
    : QDialog(parent), store_(store), settings_(settings)
{
    setWindowTitle(QStringLiteral("Set up Zindle"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 560);
    applyWindowPalette(this);
    background_ = new VimboBackground(this);
    background_->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 36, 40, 32);
    column->setSpacing(24);
    pages_ = new QStackedWidget;
    pages_->addWidget(makeWelcome());
    pages_->addWidget(makePermissions());
    pages_->addWidget(new QWidget); // practice: not offered in this build
    pages_->addWidget(makeChoose());
    pages_->addWidget(new QWidget); // account: no cloud account in this build
    pages_->addWidget(new QWidget); // setup: the models are set up from the Processing page
    pages_->addWidget(makeReady());
    column->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    close_ = new BrandButton(QStringLiteral("Close"), BrandButton::Style::secondary);
    back_ = new BrandButton(QStringLiteral("Back"), BrandButton::Style::secondary);
    next_ = new BrandButton(QStringLiteral("Continue"), BrandButton::Style::primary);
    next_->setDefault(true);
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

    store_.setOnboardingActive(true);
    Step start = Step::welcome;
    if (settings_) {
        if (const std::optional<QByteArray> data = settings_->data(checkpointKey)) {
            const QJsonObject checkpoint = QJsonDocument::fromJson(*data).object();
            const int stored = checkpoint.value(QStringLiteral("step")).toInt(-1);
            if (checkpoint.value(QStringLiteral("version")).toInt() == checkpointVersion && stored >= 0 &&
                stored <= int(Step::ready) && offered(Step(stored)))
                start = Step(stored);
        }
    }
    showStep(start);
}

OnboardingView::~OnboardingView()
{
    store_.setOnboardingActive(false);
}

bool OnboardingView::due(const SettingsFile& settings)
{
    if (settings.contains(checkpointKey))
        return true;
    return !settings.boolean(completedKey).value_or(false) && !settings.contains(QLatin1StringView("mode"));
}

QWidget* OnboardingView::makeWelcome()
{
    QWidget* page = stepPage(QStringLiteral("Hey, Zindle."),
        QStringLiteral("Hold a key, speak, let go: clean text appears in whichever app has the focus. A minute of "
                       "setting up, and your voice is ready to write."));
    auto* emblem = new BrandEmblem;
    emblem->setFixedSize(96, 96);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, emblem);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

QWidget* OnboardingView::makePermissions()
{
    QWidget* page = stepPage(QStringLiteral("Two things to allow."),
        QStringLiteral(
            "Zindle listens only while you hold the shortcut, and types only into the field you are using."));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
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
        return label;
    };
    microphone_ = line(QStringLiteral("Microphone"), QStringLiteral("Allow"), [this] { store_.requestMicrophone(); });
    accessibility_ = line(QStringLiteral("Type into your apps"), QStringLiteral("Check"), [this] {
        store_.openSettings(QStringLiteral("Privacy_Accessibility"));
        store_.refreshPermissions();
    });
    layout->addStretch();
    const auto refresh = [this] {
        microphone_->setText(store_.microphoneAllowed ? QStringLiteral("Microphone · allowed")
                                                      : QStringLiteral("Microphone · not available yet"));
        accessibility_->setText(store_.accessibilityAllowed
                ? QStringLiteral("Type into your apps · allowed")
                : QStringLiteral("Type into your apps · needs an X11 session"));
    };
    watch(page, refresh, store_.microphoneAllowed, store_.accessibilityAllowed);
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
    row->addWidget(new ModeCard(store_, ProcessingMode::local, QStringLiteral("laptopcomputer"),
                       QStringLiteral("Private and offline. Speech and cleanup run on this computer."), false),
        1);
    row->addWidget(new ModeCard(store_, ProcessingMode::api, QStringLiteral("cloud"),
                       QStringLiteral("Online dictation and cleanup. No local download required."), false),
        1);
    row->addWidget(
        new ModeCard(store_, ProcessingMode::api, QStringLiteral("arrow.triangle.2.circlepath"),
            QStringLiteral("Recommended. Easy dictation stays local. More involved cleanup can use the cloud."), true),
        1);
    layout->addLayout(row);
    layout->addStretch();
    watch(page, [this] { saveCheckpoint(); }, store_.mode, store_.automaticOfflineFallback);
    return page;
}

QWidget* OnboardingView::makeReady()
{
    QWidget* page = stepPage(QStringLiteral("You're ready."),
        QStringLiteral("Hold ") + shortcutLabel(store_.shortcut) +
            QStringLiteral(" in any text field, speak, and let go. Your words appear where you were typing."));
    auto* emblem = new BrandEmblem;
    emblem->setFixedSize(72, 72);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, emblem);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

bool OnboardingView::offered(Step step) const
{
    return step == Step::welcome || step == Step::permissions || step == Step::choose || step == Step::ready;
}

void OnboardingView::showStep(Step step)
{
    step_ = step;
    pages_->setCurrentIndex(int(step));
    back_->setVisible(step != Step::welcome);
    next_->setText(step == Step::ready ? QStringLiteral("Start dictating") : QStringLiteral("Continue"));
    saveCheckpoint();
}

void OnboardingView::advance(int direction)
{
    int next = int(step_) + direction;
    while (next > int(Step::welcome) && next < int(Step::ready) && !offered(Step(next)))
        next += direction;
    showStep(Step(std::clamp(next, int(Step::welcome), int(Step::ready))));
}

void OnboardingView::saveCheckpoint()
{
    if (!settings_ || finished_)
        return;
    const QJsonObject checkpoint{{QStringLiteral("version"), checkpointVersion}, {QStringLiteral("step"), int(step_)},
        {QStringLiteral("route"), routeName(store_)}};
    settings_->setData(checkpointKey, QJsonDocument(checkpoint).toJson(QJsonDocument::Compact));
}

void OnboardingView::finish()
{
    finished_ = true;
    if (settings_) {
        settings_->setBoolean(completedKey, true);
        settings_->remove(checkpointKey);
    }
    store_.section = QStringLiteral("Overview");
    accept();
}

void OnboardingView::done(int result)
{
    store_.setOnboardingActive(false);
    QDialog::done(result);
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    background_->setGeometry(rect());
    QDialog::resizeEvent(event);
}

} // namespace zindle
