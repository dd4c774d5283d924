#pragma once
// The building blocks that give the window's pages one look: a page title, a statistic tile, a processing-route
// card, a local-model row, a checklist row, an empty-page placeholder, the rounded panel several of them sit on, and a
// row that turns into a column where the window is too narrow for it. Main thread.

#include "Core/ProcessingMode.h"
#include "Core/Published.h"
#include "Kit/BrandTheme.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

class QBoxLayout;
class QLabel;

namespace zindle {

class AppShared;
class LocalModelsState;
class ProviderKeys;
class BrandButton;
class SymbolView;

// A continuous rounded rectangle filled with a brand colour, optionally stroked, behind its children.
class Panel : public QWidget
{
    Q_OBJECT
public:
    Panel(double radius, BrandColor fill, double fillOpacity, QWidget* parent = nullptr);
    void setFill(BrandColor fill, double opacity);
    void setBorder(std::optional<BrandColor> border, double opacity = 1);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    BrandColor fill_;
    double fillOpacity_;
    std::optional<BrandColor> border_;
    double borderOpacity_ = 1;
};

// A page's heading over its subtitle; an empty subtitle leaves the heading alone.
QWidget* pageTitle(const QString& title, const QString& subtitle);

// A card with a caption, a symbol and a figure in monospaced digits.
class StatTile final : public QWidget
{
    Q_OBJECT
public:
    StatTile(const QString& caption, const QString& value, const QString& icon, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;

private:
    QLabel* value_;
};

// One processing route: on this computer, the cloud, or the automatic route between them. Clicking (or Space)
// writes the route in the order the store's observers expect.
class ModeCard final : public QAbstractButton
{
    Q_OBJECT
public:
    ModeCard(AppShared& app, ProviderKeys& keys, LocalModelsState& localModels, ProcessingMode mode,
        const QString& icon, const QString& detail, bool automatic, QWidget* parent = nullptr);

    bool selected() const;
    QString title() const;
    // Runs the card's choice; an automatic card does nothing while the automatic route cannot be offered.
    void choose();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void dimContent();

    AppShared& app_;
    ProcessingMode mode_;
    bool automatic_;
    SymbolView* mark_;
    QWidget* content_;
};

// One route card as a page lists it.
struct RouteChoice
{
    ProcessingMode mode;
    QString icon;
    QString detail;
    bool automatic = false;
};

// The route row: the three cards of `choices`, in that order, sharing the row's width; `cards` receives them.
QWidget* routeRow(AppShared& app, ProviderKeys& keys, LocalModelsState& localModels,
    const std::array<RouteChoice, 3>& choices, std::array<ModeCard*, 3>& cards);

// Why a route card cannot be chosen now, for the line under the route row; empty when every card can be. The cloud
// counts only where its card needs the cloud to be available.
QString unavailableRoutes(AppShared& app, const ProviderKeys& keys, bool cloudCardNeedsCloud);

// A local model with its name (the label "modelName", which a page may rename) and its own badge: "READY" while
// `installed` says that model is on this computer, else "LOCAL".
QWidget* modelRow(Published<bool>& installed, const QString& title, const QString& name, const QString& icon);

// One line of a checklist: a check mark when done, else an open mark and a small button that runs `perform`.
class SetupRow final : public QWidget
{
    Q_OBJECT
public:
    SetupRow(const QString& title, const QString& detail, const QString& action, std::function<void()> perform,
        QWidget* parent = nullptr);
    void setDone(bool done);
    void setTitle(const QString& title, const QString& detail);
    bool done() const { return done_; }
    BrandButton* button() const { return button_; }
    QString title() const;

private:
    SymbolView* status_;
    QLabel* title_;
    QLabel* detail_;
    BrandButton* button_;
    bool done_ = false;
};

QWidget* emptyState(const QString& title, const QString& detail, const QString& icon);

// A feature card whose content takes its whole width, so wrapped text wraps at the card's edge.
QWidget* wideFeatureCard(QWidget* content);

// Its items side by side while its width holds all of them at their preferred widths, else one above the other:
// its minimum width is its widest item's, so a narrow window reflows it rather than cutting it off.
class ReflowRow final : public QWidget
{
    Q_OBJECT
public:
    explicit ReflowRow(QWidget* parent = nullptr);

    QBoxLayout* line() const { return line_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int widthSideBySide() const;

    QBoxLayout* line_;
};

} // namespace zindle
