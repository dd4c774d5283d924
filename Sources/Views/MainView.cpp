/*
 * Builds the main window's contents, a sidebar beside a scrolled page column with a message banner
 * pinned under it, and keeps them in step with the store. A sidebar entry or a tab only writes the
 * store's section; the watch on it runs showSection(), which marks the entry, refreshes the tabs
 * and swaps the page if needed. The view also presents onboarding, the new project sheet, the file
 * panel and the question before clearing the history, with at most one of each of the first three
 * open. Pages are given the store and the shared window_, whose callbacks let them ask for these
 * panels.
 */
#include "Views/MainView.h"

#include "Account/CustomerAccount.h"
#include "AppStore/AppStore.h"
#include "AppStore/CommandRouting.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/SessionState.h"
#include "AppStore/Transforms.h"
#include "Kit/Bindings.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandMark.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Surfaces.h"
#include "Kit/SymbolIcon.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/Signal.h"
#include "Support/Text/Characters.h"
#include "Views/Navigation.h"
#include "Views/OnboardingView.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

namespace zindle {

namespace {

// A sidebar entry: its symbol and title on a rounded fill while its group is shown.
class SidebarButton final : public QPushButton
{
public:
    SidebarButton(const QString& title, const QString& symbol) : symbol_(symbol)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(38);
        // The colours are read in paintEvent(), so a repaint takes up a new theme. The overload
        // has to be picked because QWidget has several update() functions.
        connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
    }
    // The selection is otherwise shown by colour, fill and weight alone, so it is also given to
    // assistive technology as a description.
    void setSelected(bool selected)
    {
        selected_ = selected;
        setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
        update();
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The lowest 4 pixels stay unpainted and form the gap between entries, as the sidebar's
        // column has no spacing. A button 38 high thus has a face 34 high.
        const QRectF face = QRectF(rect()).adjusted(0, 0, 0, -4);
        if (selected_) {
            painter.setBrush(BrandTheme::surface2.current());
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(face, 9, 9);
        }
        // Qt sets this attribute on the window when focus is moved from the keyboard. A click
        // focuses the entry too, but on its own it draws no ring.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(BrandTheme::accent.current(0.7), 1.5));
            painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), 9, 9);
        }
        const QColor colour = selected_ ? BrandTheme::accent.current() : BrandTheme::muted.current();
        const QRectF icon(13, face.center().y() - 7.5, 15, 15);
        painter.drawPixmap(icon.toRect(), symbolPixmap(symbol_, 15, colour, devicePixelRatioF()));
        painter.setPen(colour);
        painter.setFont(BrandTypography::font(13, selected_ ? QFont::DemiBold : QFont::Medium));
        // The text starts 43 pixels in, clear of the symbol, which spans 13 to 28.
        painter.drawText(face.adjusted(13 + 18 + 12, 0, -13, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString symbol_;
    bool selected_ = false;
};

// The hairline between the sidebar and the column, and the sidebar's translucent surface.
class SidebarSurface final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), BrandTheme::surface.current(0.55));
        // Painted after the translucent fill, in the widget's own last column of pixels, so the
        // line is not tinted by it and needs no widget of its own.
        painter.fillRect(QRect(width() - 1, 0, 1, height()), BrandTheme::hairline.current());
    }
};

// The scrolling area of the column, with a thin bar in the brand's colours.
QScrollArea* pageScrollArea()
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the width of the viewport, which is why the horizontal bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Styled on the bar alone: a style sheet on the area would hide the window's palette from every page.
    scroll->setAutoFillBackground(false);
    // The style sheet holds the colours as text and cannot follow the theme by itself, so it is
    // written again at each change. The scroll area is the connection's context, which ends the
    // updates along with it.
    const auto styleScroll = [scroll] {
        scroll->verticalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 40px; }"
                           "QScrollBar::handle:vertical:hover { background: %2; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                .arg(BrandTheme::borderStrong.current().name(), BrandTheme::muted.current().name()));
    };
    styleScroll();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, scroll, styleScroll);
    return scroll;
}

// The scrolled column: the header (the section and where the next dictation runs), the group's tabs and the slot
// of the page, centred in a canvas.
struct PageColumn
{
    // The struct only borrows: the widgets and layouts belong to the canvas, which the caller has
    // to place somewhere that owns it.
    QWidget* canvas;
    QLabel* section;
    SymbolView* modeSymbol;
    QLabel* modeText;
    QHBoxLayout* tabs;
    QVBoxLayout* page;
};

PageColumn pageColumn()
{
    PageColumn parts{};
    parts.canvas = new QWidget;
    parts.canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(parts.canvas);
    centring->setContentsMargins(36, 24, 36, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(1000);
    centring->addWidget(column);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(26);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 12, 0, 0);
    parts.section = textLabel(QString(), 11, QFont::DemiBold, BrandTheme::muted);
    QFont spaced = parts.section->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    parts.section->setFont(spaced);
    header->addWidget(parts.section);
    header->addStretch();
    // A starting symbol only; refreshHeader() sets it before the constructor ends.
    parts.modeSymbol = themedSymbol(QStringLiteral("lock.shield"), 12, BrandTheme::muted);
    header->addWidget(parts.modeSymbol);
    parts.modeText = textLabel(QString(), 11, QFont::Medium, BrandTheme::muted);
    header->addWidget(parts.modeText);
    stack->addLayout(header);

    parts.tabs = new QHBoxLayout;
    parts.tabs->setSpacing(8);
    stack->addLayout(parts.tabs);
    parts.page = new QVBoxLayout;
    parts.page->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(parts.page);
    // Takes up the height left under a short page, so the header, tabs and page stay together at
    // the top.
    stack->addStretch();
    return parts;
}

// The banner follows the page but stays on screen: it is pinned under the scrolled column, in its width, so that a
// long page never pushes it below the window's edge.
QWidget* pinnedUnder(QScrollArea* scroll, QWidget* banner)
{
    auto* content = new QWidget;
    auto* pinned = new QVBoxLayout(content);
    pinned->setContentsMargins(0, 0, 0, 0);
    pinned->setSpacing(0);
    // The scrolled column gets all the height that the banner does not need.
    pinned->addWidget(scroll, 1);
    auto* footer = new QHBoxLayout;
    // The side margins of 36 and the maximum width of 1000 repeat those of pageColumn(). Change
    // them together, or the banner no longer keeps to the column's width.
    footer->setContentsMargins(36, 12, 36, 24);
    banner->setMaximumWidth(1000);
    footer->addWidget(banner);
    pinned->addLayout(footer);
    return content;
}

} // namespace

MainView::MainView(AppStore& store, SettingsFile* settings, QWidget* parent) : QWidget(parent), store_(store)
{
    // Filled before showSection() makes the first page at the end of the constructor, since a page
    // may use it at once: InsightsPage reads its saved scope from these settings while it is being
    // constructed.
    window_.settings = settings;
    window_.fileDump = store.commands().fileDump();
    applyWindowPalette(this);
    setMinimumSize(980, 700);
    setAccessibleName(QStringLiteral("Zindle"));
    // Not part of any layout: lower() puts it beneath its siblings and resizeEvent() keeps it as
    // large as the view.
    background_ = new VimboBackground(this);
    background_->lower();
    // These callbacks let a page open a panel of the window through window_ alone, without knowing
    // this class.
    window_.confirmClearHistory = [this] { confirmClearHistory(); };
    window_.showOnboarding = [this] { showOnboarding(); };
    store.chooseFile = [this](FileChoice choice) { return chooseFile(std::move(choice)); };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());

    scroll_ = pageScrollArea();
    const PageColumn column = pageColumn();
    section_ = column.section;
    modeSymbol_ = column.modeSymbol;
    modeText_ = column.modeText;
    tabRow_ = column.tabs;
    pageSlot_ = column.page;
    scroll_->setWidget(column.canvas);
    column.canvas->setAutoFillBackground(false); // setWidget turned it on; the window's background shows through
    banner_ = makeBanner();
    row->addWidget(pinnedUnder(scroll_, banner_), 1);

    watch(this, [this] { showSection(); }, store.section);
    // The phase decides whether the setup button can be pressed, and refreshTabs() sets that.
    watch(this, [this] { refreshTabs(); }, store.sessionState().phase);
    // refreshHeader() asks the store for the active route afresh, so the values listed here are
    // the ones whose change makes it ask again. A new condition for the route needs its signal
    // added to this list.
    watch(
        this, [this] { refreshHeader(); }, store.sessionState().phase, store.mode, store.automaticOfflineFallback,
        store.localModels().modelsInstalled, store.localModels().cleanupInstalled, store.networkPathOffline,
        store.cloudRetryAfter);
    bind(store.sessionState().message, banner_, [this](const QString& text) {
        bannerText_->setText(text);
        // Assistive technology hears the label's name, "Message", and then the message itself.
        bannerText_->setAccessibleDescription(text);
        banner_->setVisible(!text.isEmpty());
    });
    // Queued to a later turn of the event loop, so that a page swapped in during this turn is in
    // place before the review is looked for in it.
    bind(store.transforms().showTransformReview, this, [this](bool requested) {
        if (requested)
            QMetaObject::invokeMethod(this, &MainView::scrollToTransformReview, Qt::QueuedConnection);
    });
    // The store's flag opens and closes the sheet. A sheet closed by the user takes the other way:
    // its finished handler sets the flag back.
    bind(store.noteProjects().showNewProject, this, [this](bool show) {
        if (show)
            openNewProjectSheet();
        else if (projectSheet_)
            projectSheet_->close();
    });
    showSection();
    refreshHeader();
}

MainView::~MainView()
{
    // The callback captures this view, so the store must not keep it beyond the view's life.
    store_.chooseFile = nullptr;
    // The sheet tells the store that onboarding ended; the store's observers must still find this view whole.
    delete onboarding_;
}

void MainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. It is not a new appearance and must not bring the setup up again.
    if (event->spontaneous())
        return;
    followAccount();
    // At every appearance of the window, once it is up.
    QMetaObject::invokeMethod(this, &MainView::presentSetupIfNeeded, Qt::QueuedConnection);
}

// Setup still due in the settings comes first and needs no account. Otherwise the sheet appears
// only to have a signed-out user sign in.
void MainView::presentSetupIfNeeded()
{
    if (window_.settings && OnboardingView::due(*window_.settings)) {
        showOnboarding();
        return;
    }
    // A build without a cloud account has nobody to sign in: being signed out then asks for nothing. Nor does a
    // backend that is away, where signing in cannot work: the sheet would only hold up dictating on this computer or
    // with the user's own keys. It comes once the backend answers.
    const CustomerAccount* account = window_.account;
    // While a session is being restored, being signed out is not yet a settled answer. The
    // observers in followAccount() call this again when the restore ends or the backend starts to
    // answer.
    if (account && account->hasBackend() && account->backendAnswers && !account->restoring && !account->signedIn)
        showOnboarding();
}

// The program hands the account over after the window is made, so the window follows it from its first appearance.
void MainView::followAccount()
{
    CustomerAccount* account = window_.account;
    // Runs at every appearance of the window, so an account already followed is skipped; observing
    // it again would run each reaction twice.
    if (!account || account == followedAccount_)
        return;
    followedAccount_ = account;
    // The starting values are noted before observing, so that the observers can tell a real change
    // from a value that was already there.
    wasRestoring_ = account->restoring;
    wasSignedIn_ = account->signedIn;
    // Acts on the fall from true to false alone: a restore that begins does nothing, and one that
    // ends asks whether the sheet is needed.
    account->restoring.observe(this, [this](bool restoring) {
        const bool ended = wasRestoring_ && !restoring;
        wasRestoring_ = restoring;
        if (ended)
            presentSetupIfNeeded();
    });
    backendAnswered_ = account->backendAnswers;
    // The opposite edge counts here: only a backend that was away and now answers brings up the
    // question.
    account->backendAnswers.observe(this, [this](bool answers) {
        const bool returned = !backendAnswered_ && answers;
        backendAnswered_ = answers;
        if (returned)
            presentSetupIfNeeded();
    });
    // A sign-out during a restore is passed over, because the end of the restore asks anyway.
    account->signedIn.observe(this, [this, account](bool signedIn) {
        const bool signedOut = wasSignedIn_ && !signedIn;
        wasSignedIn_ = signedIn;
        if (signedOut && !account->restoring)
            showOnboarding();
    });
}

void MainView::showOnboarding()
{
    if (onboarding_)
        return;
    auto* sheet = new OnboardingView(store_, store_.session(), store_.onboarding(), store_.keys(), store_.localModels(),
        store_.waveform(), window_.settings, window_.account, this);
    sheet->setBytesLeft(window_.localPackBytesLeft);
    onboarding_ = sheet;
    // The pointer is cleared only when the sheet is destroyed, and until then another call does
    // nothing. The tabs are refreshed because the setup button's wording depends on whether setup
    // was completed.
    connect(sheet, &QObject::destroyed, this, [this] {
        onboarding_ = nullptr;
        refreshTabs();
    });
    sheet->open();
    // The sheet is placed as it opens, which can be before the window manager has placed the window: it follows the
    // window while it is open, so that it stands over the window's middle wherever that ends up.
    window()->installEventFilter(this);
    centreOnboarding();
}

void MainView::centreOnboarding()
{
    QWidget* frame = window();
    // There is nothing to place without a sheet, and nothing is moved when this view is itself the
    // top-level window.
    if (!onboarding_ || frame == this)
        return;
    // Reckoned in screen coordinates with the sheet's outer frame, which is what move() places for
    // a window. With the middle at 900, 500 and a frame of 600 by 400, the sheet goes to 600, 300.
    const QPoint middle = frame->mapToGlobal(frame->rect().center());
    const QSize outer = onboarding_->frameGeometry().size();
    onboarding_->move(middle - QPoint(outer.width() / 2, outer.height() / 2));
}

bool MainView::eventFilter(QObject* watched, QEvent* event)
{
    // The filter stays installed after the sheet has gone, so the pointer is tested first. Events
    // are only looked at and passed on, and installing the same filter again for a later sheet
    // does not make it run twice.
    if (onboarding_ && watched == window() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        centreOnboarding();
    return QWidget::eventFilter(watched, event);
}

void MainView::resizeEvent(QResizeEvent* event)
{
    background_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

QWidget* MainView::makeSidebar()
{
    auto* sidebar = new SidebarSurface;
    sidebar->setFixedWidth(204);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(22, 42, 22, 40);
    brand->setSpacing(10);
    auto* emblem = new BrandEmblem;
    emblem->setFixedSize(44, 44);
    brand->addWidget(emblem);
    QLabel* wordmark = textLabel(QStringLiteral("Zindle"), 25, QFont::DemiBold);
    brand->addWidget(wordmark);
    brand->addStretch();
    column->addLayout(brand);
    for (const Navigation::SidebarEntry& entry : Navigation::sidebar()) {
        auto* button = new SidebarButton(entry.title, entry.symbol);
        // The entry's section is copied into the handler. The click changes no widget itself; the
        // page and the marks follow from the watch on the section.
        connect(button, &QPushButton::clicked, this, [this, section = entry.section] { store_.section = section; });
        auto* padded = new QHBoxLayout;
        padded->setContentsMargins(12, 0, 12, 0);
        padded->addWidget(button);
        column->addLayout(padded);
        // showSection() casts these to SidebarButton without a check, so no other kind of button
        // may be added.
        entries_.push_back(button);
    }
    column->addStretch();
    column->addSpacing(30);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(24, 24, 24, 24);
    footer->setSpacing(7);
    footer->addWidget(textLabel(QStringLiteral("Speech to text, like magic."), 12, QFont::Medium));
    footer->addWidget(textLabel(versionLine(), 11, QFont::Normal, BrandTheme::muted));
    column->addLayout(footer);
    return sidebar;
}

QWidget* MainView::makeBanner()
{
    auto* banner = new Panel(12, BrandTheme::surface2, 0.55);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(10);
    row->addWidget(themedSymbol(QStringLiteral("info.circle"), 14, BrandTheme::ink2), 0, Qt::AlignTop);
    bannerText_ = paragraph(QString(), 13);
    // The text can be selected by mouse or keyboard, so a message can be copied.
    bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    bannerText_->setAccessibleName(QStringLiteral("Message"));
    row->addWidget(bannerText_, 1);
    auto* close = new QPushButton;
    close->setFlat(true);
    close->setAccessibleName(QStringLiteral("Dismiss message"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"));
    // The icon is painted in one fixed colour, so it has to be made again when the theme changes.
    const auto paintClose = [close] {
        close->setIcon(symbolIcon(QStringLiteral("xmark"), 10, BrandTheme::muted.current()));
    };
    paintClose();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, close, paintClose);
    // Dismissing empties the message instead of hiding the banner. The binding on the message then
    // hides it, so store and screen cannot disagree, and the same text can be shown again later.
    connect(close, &QPushButton::clicked, this, [this] { store_.sessionState().message = QString(); });
    row->addWidget(close, 0, Qt::AlignTop);
    banner->setObjectName(QStringLiteral("messageBanner"));
    return banner;
}

void MainView::showSection()
{
    const QString section = store_.section;
    const QString group = Navigation::group(section);
    // Entries are matched by their visible text, so a sidebar title has to be spelled exactly like
    // the group name that Navigation gives.
    for (QPushButton* entry : entries_)
        static_cast<SidebarButton*>(entry)->setSelected(entry->text() == group);
    section_->setText(uppercased(section));
    // Done before the early return below, because two sections can share one page and the current
    // tab still has to change.
    refreshTabs();

    QString key = Navigation::pageKey(section);
    // A section without a page of its own falls back to Overview. The page table must hold that
    // key, as its factory is called below without another test.
    if (!pageFactory(key))
        key = QStringLiteral("Overview");
    // The same page stays in place and keeps its scroll position and whatever has been entered in
    // it.
    if (page_ && key == pageKey_)
        return;
    // The section may have been changed by a button on this very page, whose handler is still
    // running. The page is therefore hidden at once but deleted on a later turn.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    pageKey_ = key;
    page_ = (*pageFactory(key))(store_, window_);
    pageSlot_->addWidget(page_);
    // A new page starts at the top instead of at the offset of the page before it.
    scroll_->verticalScrollBar()->setValue(0);
}

void MainView::refreshTabs()
{
    const QString group = Navigation::group(store_.section);
    // The buttons are rebuilt only when the group changes. Within a group, the code after this
    // block just updates their wording, state and tint.
    if (group != tabGroup_) {
        tabGroup_ = group;
        // A tab's own click can lead here, so the old buttons are hidden now and deleted later,
        // once their handlers have returned.
        for (BrandButton* old : tabButtons_) {
            old->hide();
            old->deleteLater();
        }
        if (setupButton_) {
            setupButton_->hide();
            setupButton_->deleteLater();
        }
        tabButtons_.clear();
        // Frees the layout's items, including the stretch. The buttons themselves are not owned by
        // the items and go through deleteLater() above.
        while (QLayoutItem* item = tabRow_->takeAt(0))
            delete item;
        for (const QString& tab : Navigation::tabs(group)) {
            auto* button = new BrandButton(menuTitle(tab), BrandButton::Style::secondary);
            // Keeps the plain section name, which the loop at the end compares with the store's
            // section. The visible text has been through menuTitle() and may differ from it.
            button->setAccessibleName(tab);
            connect(button, &QPushButton::clicked, this, [this, tab] { store_.section = tab; });
            tabRow_->addWidget(button);
            tabButtons_.push_back(button);
        }
        // Pushes the setup button, where the group has one, to the far end of the row.
        tabRow_->addStretch();
        // The old button is already due for deletion, so the pointer is cleared even for a group
        // that gets no new one.
        setupButton_ = nullptr;
        if (group == u"Home" || group == u"Settings") {
            setupButton_ = new BrandButton(QString(), BrandButton::Style::primary);
            connect(setupButton_, &QPushButton::clicked, this, &MainView::showOnboarding);
            tabRow_->addWidget(setupButton_);
        }
    }
    if (setupButton_) {
        const bool completed =
            window_.settings && window_.settings->boolean(OnboardingView::completedKey).value_or(false);
        // In a button's text a single ampersand marks a shortcut key, so it is doubled to be shown
        // as one. The accessible name has no such rule and takes it plain.
        setupButton_->setText(completed ? QStringLiteral("Setup && practice") : QStringLiteral("Set up Zindle"));
        setupButton_->setAccessibleName(
            completed ? QStringLiteral("Setup & practice") : QStringLiteral("Set up Zindle"));
        const SessionPhase phase = store_.sessionState().phase;
        // Setup cannot be started while a dictation is under way. The watch on the phase brings
        // the code back here and enables the button afterwards.
        setupButton_->setEnabled(phase != SessionPhase::preparing && phase != SessionPhase::recording &&
            phase != SessionPhase::transcribing && phase != SessionPhase::cleaning);
    }
    for (BrandButton* button : tabButtons_) {
        const bool current = button->accessibleName() == store_.section.get();
        button->setTint(current ? BrandTheme::accent.current() : BrandTheme::muted.current());
        button->setAccessibleDescription(current ? QStringLiteral("Current page") : QString());
    }
}

void MainView::refreshHeader()
{
    const bool activeLocal = store_.activeDictationMode() == ProcessingMode::local;
    modeText_->setText(activeLocal ? QStringLiteral("On-device processing") : QStringLiteral("Cloud processing"));
    setThemedSymbol(modeSymbol_,
        store_.mode.get() == ProcessingMode::local ? QStringLiteral("lock.shield") : QStringLiteral("cloud"),
        BrandTheme::muted);
}

void MainView::scrollToTransformReview()
{
    if (QWidget* review = page_ ? page_->findChild<QWidget*>(QStringLiteral("transform-review")) : nullptr) {
        // Measured from the top of the canvas, which is the unit of the scroll bar's value. A
        // review near the end scrolls only as far as the bar's maximum.
        const int top = review->mapTo(scroll_->widget(), QPoint(0, 0)).y();
        auto* animation = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
        // With reduced motion the duration is 0, so the bar jumps straight to its end value. No
        // start value is set, so the animation begins wherever the bar stands.
        animation->setDuration(InterfaceEnvironment::current().reduceMotion() ? 0 : 250);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(top);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Cleared even when no review was found, so that the next request is a change again and
    // reaches the binding.
    store_.transforms().showTransformReview = false;
}

void MainView::openNewProjectSheet()
{
    if (projectSheet_)
        return;
    auto* sheet = new QDialog(this);
    projectSheet_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("New project"));
    sheet->setFixedWidth(420);
    applyWindowPalette(sheet);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);
    column->addWidget(themedSymbol(QStringLiteral("folder.badge.plus"), 30, BrandTheme::ink2));
    QLabel* heading = textLabel(QStringLiteral("Something new starts here."), 23, QFont::DemiBold);
    QFont tight = heading->font();
    tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    heading->setFont(tight);
    column->addWidget(heading);
    column->addWidget(paragraph(QStringLiteral("Give this project a name. Your next dictations will be saved here, as "
                                               "well as inserted into the text field you're using."),
        13));
    // The field starts with the name the store already holds, and typing writes through to it.
    auto* name = new QLineEdit(store_.noteProjects().newProjectName);
    name->setPlaceholderText(QStringLiteral("Project name"));
    name->setAccessibleName(QStringLiteral("Project name"));
    name->setFont(BrandTypography::font(15));
    name->setMinimumHeight(34);
    column->addWidget(name);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new BrandButton(QStringLiteral("Cancel"), BrandButton::Style::secondary);
    auto* start = new BrandButton(QStringLiteral("Start project"), BrandButton::Style::primary);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(start);
    column->addLayout(buttons);
    // Return reaches the default button alone, so one press makes one project.
    start->setDefault(true);
    cancel->setAutoDefault(false);
    // Reads the name from the store, not from the field, so the edit handler has to store the text
    // before calling it. A name of blanks alone leaves the button off.
    const auto refreshStart = [this, start] {
        start->setEnabled(!isBlank(store_.noteProjects().newProjectName.get()));
    };
    refreshStart();
    connect(name, &QLineEdit::textEdited, sheet, [this, refreshStart](const QString& text) {
        store_.noteProjects().newProjectName = text;
        refreshStart();
    });
    // The handler does not close the sheet itself; the sheet closes when showNewProject turns
    // false.
    connect(start, &QPushButton::clicked, sheet, [this] { store_.noteProjects().createProject(); });
    connect(cancel, &QPushButton::clicked, sheet, [this] { store_.noteProjects().showNewProject = false; });
    // Runs however the sheet ends, including by Escape. The pointer is cleared before the flag, so
    // the binding on the flag finds no sheet to close a second time.
    connect(sheet, &QDialog::finished, this, [this] {
        projectSheet_ = nullptr;
        if (store_.noteProjects().showNewProject)
            store_.noteProjects().showNewProject = false;
    });
    sheet->open();
    name->setFocus();
}

// The choice is taken by value because it has to live in the coroutine's frame; a reference could
// dangle once the task is suspended.
Task<std::optional<QString>> MainView::chooseFile(FileChoice choice)
{
    if (fileDialog_)
        co_return std::nullopt; // one panel at a time
    // Deleted here once read, not on close: the task resumes on a later turn, after the panel has closed.
    QPointer<QFileDialog> dialog = new QFileDialog(this, choice.title);
    fileDialog_ = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAccessibleDescription(choice.message);
    // A save wins over a folder, and a folder over an existing file. The audio filter applies only
    // to opening a file.
    if (choice.saveAs) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(*choice.saveAs);
    } else if (choice.folders) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (choice.audio)
            dialog->setMimeTypeFilters(audioTypes());
    }
    // The choice is read as the panel closes: by the task's later turn the panel's file system model may have
    // reset its selection.
    auto chosen = std::make_shared<QStringList>();
    connect(dialog, &QDialog::finished, dialog, [dialog = dialog.data(), chosen](int result) {
        if (result == QDialog::Accepted)
            *chosen = dialog->selectedFiles();
    });
    dialog->open();
    try {
        // Suspends until the panel closes. If the panel is destroyed first, as when its parent
        // view goes, the answer is no file, and no member is touched because the view may be gone
        // too.
        co_await nextSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    } catch (const SenderDestroyed&) {
        co_return std::nullopt;
    }
    // The panel can also go between its signal and this turn, so the guarded pointer is tested
    // before any member is used.
    if (!dialog)
        co_return std::nullopt;
    // Frees the place for the next panel, which the test at the top would otherwise refuse.
    if (fileDialog_ == dialog)
        fileDialog_ = nullptr;
    dialog->deleteLater();
    // Empty after a cancel, since the handler above stores files only when the panel was accepted.
    if (chosen->isEmpty())
        co_return std::nullopt;
    co_return chosen->front();
}

QStringList MainView::audioTypes()
{
    // What the audio reader opens: WAV, AIFF, CAF and AAC, also in an MPEG-4 container.
    return {QStringLiteral("audio/x-wav"), QStringLiteral("audio/x-aiff"), QStringLiteral("audio/x-caf"),
        QStringLiteral("audio/aac"), QStringLiteral("audio/mp4")};
}

void MainView::confirmClearHistory()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete all saved dictations?"),
        QStringLiteral("Delete all saved dictations?"), QMessageBox::Cancel, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        QStringLiteral("This also removes source notes and generated summaries from projects. This cannot be undone."));
    QPushButton* remove = box->addButton(QStringLiteral("Delete all dictations"), QMessageBox::DestructiveRole);
    // Tied to this button's click, so Cancel, Escape or closing the box leaves the history as it
    // is. open() returns at once, and the deletion happens here by putting an empty list in place
    // of the history.
    connect(remove, &QPushButton::clicked, this, [this] { store_.library().replaceHistory({}); });
    box->open();
}

} // namespace zindle
