/*
 * Builds the insights page's widgets in the constructor and afterwards rewrites their text, bars
 * and tiles, adding widgets only when the app breakdown needs more rows. A change of a watched
 * signal or a pick in the scope control ends in refresh(), which splits the notes by route,
 * filters them by scope and passes the filtered list on to the activity grid and the breakdown.
 * The make functions fill the member pointers that refresh() writes through without a null check,
 * so they have to run before the first refresh. The scope is read from the settings at
 * construction and written back when the user picks one.
 */
#include "Views/InsightsPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Core/UsageInsights.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Layouts.h"
#include "Kit/Surfaces.h"
#include "Storage/SettingsFile.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"
#include "Views/WindowState.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

#include <map>

namespace zindle {

namespace {

// Read in the constructor and written in choose(): with a changed key, the choice a user has saved
// would no longer be found.
constexpr QLatin1StringView scopeKey("insights.scope");
// The bars are integer-valued: seconds are shown in thousandths of the longer time.
constexpr int barSteps = 1000;

// Sets the look alone. The range is left to the caller: timeRow() fixes it once, while
// refreshBreakdown() sets it again on each refresh.
void styleBar(QProgressBar* bar)
{
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    styleProgressBar(bar);
}

// One day of the activity grid: a rounded tile whose accent deepens with each dictation, full from seven on.
class ActivityCell final : public QWidget
{
public:
    ActivityCell()
    {
        setMinimumWidth(10);
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Tab focus lets the keyboard reach a tile, which paintEvent() then outlines; a click does
        // not focus it.
        setFocusPolicy(Qt::TabFocus);
        // The colours are looked up while painting, so a repaint is all that a change of the
        // environment needs.
        connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, [this] { update(); });
    }

    // Hides QWidget::show() for callers that hold an ActivityCell. It sets what the tile stands
    // for and does not make it visible; the tile appears together with the card around it.
    void show(const QString& day, qsizetype count)
    {
        count_ = count;
        const QString counted = QString::number(count) + QStringLiteral(" dictations");
        setToolTip(day + QStringLiteral(": ") + counted);
        setAccessibleName(day + QStringLiteral(", ") + counted);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        // One dictation gives 0.32, six give 0.92, and seven would give 1.04, hence the cap at
        // 1.0. A day with none takes the hairline colour, so it stays distinct from a day with a
        // single dictation.
        const QColor fill = count_ > 0 ? BrandTheme::accent.current(std::min(0.2 + 0.12 * double(count_), 1.0))
                                       : BrandTheme::hairline.current(0.45);
        painter.fillPath(path, fill);
        if (hasFocus())
            painter.strokePath(path, QPen(BrandTheme::accent.current(), 2));
    }

private:
    qsizetype count_ = 0;
};

} // namespace

// The settings may be null: the page then starts with the scope for all dictations, and a later
// choice lasts only as long as the page.
InsightsPage::InsightsPage(
    AppShared& app, NotesLibrary& library, ProviderKeys& keys, WindowState& window, QWidget* parent)
    : QWidget(parent),
      app_(app),
      library_(library),
      keys_(keys),
      window_(window),
      scope_(window.settings ? usageScope(window.settings->string(scopeKey)) : UsageScope::all)
{
    QVBoxLayout* column = columnOf(this, 22);
    column->addWidget(new FeatureHeader(
        QStringLiteral("Your voice, in numbers."), QStringLiteral("Your words and the time your voice gives back.")));
    locked_ = paragraph(
        QStringLiteral("Saved history is loading or locked. Unlock your notes in General to calculate your totals."),
        13);
    column->addWidget(locked_);
    column->addWidget(makeScopeRow());

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(14);
    metrics->addWidget(metricCard(QStringLiteral("Words dictated"), QStringLiteral("text.alignleft"), metrics_[0]), 1);
    metrics->addWidget(
        metricCard(QStringLiteral("Speaking baseline · words/min"), QStringLiteral("speedometer"), metrics_[1]), 1);
    metrics->addWidget(metricCard(QStringLiteral("Estimated time saved"), QStringLiteral("clock"), metrics_[2]), 1);
    // A fixed figure, written once. refresh() fills slots 0 and 2 and leaves this one alone,
    // because the speaking speed is an assumption and not measured from the notes.
    metrics_[1]->setText(QStringLiteral("190"));
    column->addLayout(metrics);

    summary_ = paragraph(QString(), BrandTypography::caption().pointSizeF());
    summary_->setFont(BrandTypography::caption());
    column->addWidget(summary_);
    column->addWidget(makeTimeCard());
    column->addWidget(makeActivityCard());
    column->addWidget(makeBreakdownCard());
    QLabel* footnote = paragraph(
        QStringLiteral("Based on saved dictations. Deleting history changes these totals. Time saved compares 50 "
                       "words per minute typing with 190 words per minute speaking; it is an estimate, not a "
                       "measurement of your personal speed. It excludes pauses, processing, thinking and manual "
                       "editing."),
        12);
    footnote->setFont(BrandTypography::caption());
    column->addWidget(footnote);
    column->addStretch();

    // Whether the notes are available is not published: any change of the store may end a lock or a load.
    watch(
        this, [this] { refresh(); }, library.history, library.historyLocked, keys.credentialsBusy,
        app.sessionState().message, app.sessionState().phase);
    refresh();
}

QWidget* InsightsPage::makeScopeRow()
{
    auto* row = new ReflowRow;
    // The picker's index is cast straight to UsageScope and back, so the segments have to stand in
    // the numeric order of that enum.
    picker_ =
        new SegmentedPicker({storedName(UsageScope::all), storedName(UsageScope::local), storedName(UsageScope::cloud)},
            QStringLiteral("Usage shown"));
    picker_->setFixedWidth(270);
    // Set before the signal is connected, so that restoring the saved scope cannot reach choose(),
    // whose refresh would write to cards that are not made yet.
    picker_->setCurrentIndex(int(scope_));
    connect(picker_, &SegmentedPicker::selected, this, [this](int index) { choose(UsageScope(index)); });
    row->line()->addWidget(picker_);
    row->line()->addStretch();
    auto* counts = new QWidget;
    auto* line = new QHBoxLayout(counts);
    line->setContentsMargins(0, 0, 0, 0);
    // Takes the member pointer by reference, so that the label made here is the one refresh()
    // later writes the word count into.
    const auto wordLabel = [line](const QString& icon, QLabel*& text) {
        line->addWidget(themedSymbol(icon, 12, BrandTheme::muted));
        text = textLabel(QString(), 12, QFont::Normal, BrandTheme::muted);
        line->addWidget(text);
    };
    wordLabel(QStringLiteral("laptopcomputer"), localWords_);
    line->addSpacing(8);
    wordLabel(QStringLiteral("cloud"), cloudWords_);
    line->addStretch();
    row->line()->addWidget(counts);
    return row;
}

// Hands the new label back through `value`, a slot of metrics_, and leaves it empty for the caller
// or refresh() to fill. The slot numbers matter, since wordsValue() and savedValue() read slots 0
// and 2.
QWidget* InsightsPage::metricCard(const QString& title, const QString& icon, QLabel*& value)
{
    auto* content = new QWidget;
    QVBoxLayout* column = columnOf(content, 12);
    column->addWidget(themedSymbol(icon, 16, BrandTheme::ink2), 0, Qt::AlignLeft);
    value = textLabel(QString(), 27, QFont::DemiBold);
    column->addWidget(value);
    column->addWidget(paragraph(title, 11));
    auto* surface = new FeatureCard(content);
    surface->setAccessibleName(title);
    return surface;
}

QWidget* InsightsPage::makeTimeCard()
{
    auto* content = new QWidget;
    QVBoxLayout* column = columnOf(content, 16);
    QLabel* heading = textLabel(QStringLiteral("Typing versus dictating"), 0);
    heading->setFont(BrandTypography::headline());
    column->addWidget(heading);
    column->addWidget(timeRow(QStringLiteral("Typing · 50 words/min"), typing_));
    column->addWidget(timeRow(QStringLiteral("Speaking · 190 words/min"), speaking_));
    QLabel* note = paragraph(QStringLiteral("The same fixed comparison is used for local and cloud dictation."), 12);
    note->setFont(BrandTypography::caption());
    column->addWidget(note);
    return wideFeatureCard(content);
}

// Fills both pointers of `row`, so it has to be given the member itself and not a copy. The range
// stays at 0 to 1000; refresh() scales the seconds to it.
QWidget* InsightsPage::timeRow(const QString& title, TimeRow& row)
{
    auto* content = new QWidget;
    QVBoxLayout* column = columnOf(content, 6);
    auto* line = new QHBoxLayout;
    line->addWidget(textLabel(title, 13));
    line->addStretch();
    row.time = textLabel(QString(), 13);
    line->addWidget(row.time);
    column->addLayout(line);
    row.bar = new QProgressBar;
    row.bar->setRange(0, barSteps);
    row.bar->setAccessibleName(title);
    styleBar(row.bar);
    column->addWidget(row.bar);
    return content;
}

QWidget* InsightsPage::makeActivityCard()
{
    auto* content = new QWidget;
    QVBoxLayout* column = columnOf(content, 18);
    auto* heading = new QHBoxLayout;
    QLabel* title = textLabel(QStringLiteral("Last eight weeks"), 0);
    title->setFont(BrandTypography::headline());
    heading->addWidget(title);
    heading->addStretch();
    QLabel* daily = textLabel(QStringLiteral("Daily dictations"), 0, QFont::Normal, BrandTheme::muted);
    daily->setFont(BrandTypography::caption());
    heading->addWidget(daily);
    column->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    constexpr int columns = 14;
    // The 56 days fill four rows of 14, two weeks to a row. Index 0 is at the top left, index 15
    // in row 1 and column 1, and index 55, today, at the bottom right.
    for (int index = 0; index < activityDays; ++index) {
        auto* cell = new ActivityCell;
        // Stored in day order, which refreshActivity() relies on when it indexes the list. It also
        // casts each entry to ActivityCell without a check, so nothing else may be added here.
        cells_.push_back(cell);
        grid->addWidget(cell, index / columns, index % columns);
    }
    // Equal stretch makes the columns share the card's width evenly.
    for (int each = 0; each < columns; ++each)
        grid->setColumnStretch(each, 1);
    column->addLayout(grid);
    // The axis note is the desktop's own small type, not the brand's.
    QLabel* order = textLabel(QStringLiteral("Older → newer"), 0, QFont::Normal, BrandTheme::muted);
    QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    small.setPixelSize(10);
    order->setFont(small);
    column->addWidget(order);
    return wideFeatureCard(content);
}

QWidget* InsightsPage::makeBreakdownCard()
{
    auto* content = new QWidget;
    QVBoxLayout* column = columnOf(content, 16);
    QLabel* heading = textLabel(QStringLiteral("Where you use your voice"), 0);
    heading->setFont(BrandTypography::headline());
    column->addWidget(heading);
    emptyBreakdown_ = paragraph(QStringLiteral("Your app breakdown will appear after your first saved dictation."), 13);
    column->addWidget(emptyBreakdown_);
    // Only the layout is kept, as rows are appended to it later. The widget that carries it is
    // fetched back through parentWidget() and put into the card at once, which gives it an owner.
    breakdownRows_ = columnOf(new QWidget, 16);
    column->addWidget(breakdownRows_->parentWidget());
    return wideFeatureCard(content);
}

// The scope is set before the refresh, which filters by it. The settings receive its stored name
// rather than its number, and the constructor turns that name back into a scope.
void InsightsPage::choose(UsageScope scope)
{
    scope_ = scope;
    if (window_.settings)
        window_.settings->setString(scopeKey, storedName(scope));
    refresh();
}

void InsightsPage::refresh()
{
    locked_->setVisible(!library_.historyAvailable());
    picker_->setCurrentIndex(int(scope_));

    // The local and cloud word counts take in the whole history whatever scope is chosen, while
    // the figures after them use `selected` alone. A note whose mode is not local counts as cloud.
    std::vector<Transcript> local;
    std::vector<Transcript> cloud;
    std::vector<Transcript> selected;
    for (const Transcript& transcript : library_.history.get()) {
        (transcript.mode == ProcessingMode::local ? local : cloud).push_back(transcript);
        if (keeps(scope_, transcript))
            selected.push_back(transcript);
    }
    localWords_->setText(QStringLiteral("Local: %1 words").arg(groupedNumber(UsageInsights{local}.words())));
    cloudWords_->setText(QStringLiteral("Cloud: %1 words").arg(groupedNumber(UsageInsights{cloud}.words())));

    const UsageInsights insights{selected};
    const qsizetype words = insights.words();
    const UsageTimeComparison times(words);
    metrics_[0]->setText(groupedNumber(words));
    metrics_[2]->setText(UsageTimeComparison::duration(times.typingSeconds - times.dictationSeconds));
    summary_->setText(QStringLiteral("%1 saved dictations · %2 cleaned · %3 day streak")
            .arg(qsizetype(selected.size()))
            .arg(insights.edited())
            .arg(insights.streak(QDateTime::currentDateTime())));

    // The floor of 1.0 keeps the division defined when there are no words, and both bars then
    // stand at 0. At the rates named on the card, 950 words are 1140 seconds of typing and 300 of
    // speaking, so the bars get 1000 and 263.
    const double total = std::max({1.0, times.typingSeconds, times.dictationSeconds});
    // The pairs hold copies of the two rows, but the copies point to the same label and bar, so
    // writing through them changes what is shown.
    for (auto [row, seconds] : {std::pair{typing_, times.typingSeconds}, {speaking_, times.dictationSeconds}}) {
        row.time->setText(UsageTimeComparison::duration(seconds));
        row.bar->setValue(int(std::lround(seconds / total * barSteps)));
    }
    refreshActivity(selected);
    refreshBreakdown(selected);
}

void InsightsPage::refreshActivity(const std::vector<Transcript>& selected)
{
    // One pass over the notes gives every day's count; asking each of the 56 days would read them all 56 times.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    std::map<QDate, qsizetype> perDay;
    // A note counts for the day it has in the computer's own zone: one dictated at 23:30 UTC
    // belongs to the next day in a zone two hours ahead.
    for (const Transcript& transcript : selected)
        ++perDay[transcript.date.toTimeZone(zone).date()];
    const QDateTime now = QDateTime::currentDateTime();
    for (int index = 0; index < activityDays; ++index) {
        // Index 0 goes back 55 days and index 55 goes back none. Whole calendar days are added,
        // not spans of 24 hours, so a change of the clocks neither skips nor repeats a day.
        const QDateTime day = now.addDays(index - (activityDays - 1));
        // Notes older than the grid are counted in the map as well but are not looked up here. A
        // day without an entry shows 0.
        const auto found = perDay.find(day.toTimeZone(zone).date());
        static_cast<ActivityCell*>(cells_[size_t(index)])
            ->show(dayText(day), found == perDay.end() ? 0 : found->second);
    }
}

void InsightsPage::refreshBreakdown(const std::vector<Transcript>& selected)
{
    const std::vector<UsageInsights::Application> applications = UsageInsights{selected}.applications();
    emptyBreakdown_->setVisible(applications.empty());
    // Each bar is an app's share of the selected dictations: 3 of 12 fill a quarter. The floor of
    // 1 avoids a range of 0 to 0, which QProgressBar takes as a busy indicator.
    const int total = std::max<int>(1, int(selected.size()));
    // Rows are reused in place and only hidden when fewer apps remain.
    while (appRows_.size() < applications.size()) {
        AppRow row;
        row.row = new QWidget;
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        row.name = textLabel(QString(), 13);
        row.name->setFixedWidth(140);
        row.bar = new QProgressBar;
        styleBar(row.bar);
        row.count = textLabel(QString(), 13);
        row.count->setFixedWidth(40);
        row.count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(row.name);
        line->addWidget(row.bar, 1);
        line->addWidget(row.count);
        breakdownRows_->addWidget(row.row);
        appRows_.push_back(row);
    }
    for (size_t index = 0; index < appRows_.size(); ++index) {
        const AppRow& row = appRows_[index];
        row.row->setVisible(index < applications.size());
        if (index >= applications.size())
            continue;
        const UsageInsights::Application& application = applications[index];
        // A long name is elided rather than widening the row past the card.
        row.name->setText(row.name->fontMetrics().elidedText(application.name, Qt::ElideRight, 140));
        // Rich text that holds the name escaped, so that markup in a name is shown as it stands.
        row.name->setToolTip(QStringLiteral("<qt>%1</qt>").arg(application.name.toHtmlEscaped()));
        // The range comes first because QProgressBar ignores a value outside its range: 8 would be
        // dropped while the bar still ended at 5.
        row.bar->setRange(0, total);
        row.bar->setValue(int(application.count));
        // Holds the full name, unlike the label, whose text may be elided; breakdown() reads the
        // name from here.
        row.bar->setAccessibleName(application.name);
        row.count->setText(QString::number(application.count));
    }
    // Rows past this count are hidden but keep their old names and counts, so breakdown() stops
    // here.
    shownApps_ = qsizetype(applications.size());
}

// Reads the rows back from their widgets instead of counting again, so it tells what is on screen.
// The count parses because it was written without digit grouping.
std::vector<std::pair<QString, qsizetype>> InsightsPage::breakdown() const
{
    std::vector<std::pair<QString, qsizetype>> rows;
    for (qsizetype index = 0; index < shownApps_; ++index)
        rows.emplace_back(
            appRows_[size_t(index)].bar->accessibleName(), appRows_[size_t(index)].count->text().toLongLong());
    return rows;
}

} // namespace zindle
