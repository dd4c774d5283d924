#include "Views/ControlRows.h"

#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"

#include "Kit/BrandTypography.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace zindle {

SwitchRow::SwitchRow(const QString& title, QWidget* parent) : QWidget(parent), switch_(new Switch(title))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* label = textLabel(title, 13, QFont::Medium);
    label->setBuddy(switch_);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    row->addWidget(switch_);
}

QWidget* labelledPicker(const QString& label, SegmentedPicker* picker)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel* title = textLabel(label, 13, QFont::Medium);
    title->setBuddy(picker);
    row->addWidget(title);
    row->addWidget(picker);
    row->addStretch();
    return holder;
}

QLineEdit* roundedField(const QString& placeholder)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(BrandTypography::font(13));
    field->setMinimumHeight(32);
    const auto style = [field] {
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                            "border-radius: 8px; padding: 4px 10px; }"
                                            "QLineEdit:focus { border: 1px solid %4; }"
                                            "QLineEdit:disabled { color: %5; }")
                .arg(BrandTheme::surface.current().name(), BrandTheme::ink.current().name(),
                    BrandTheme::borderStrong.current().name(), BrandTheme::accent.current().name(),
                    BrandTheme::muted.current().name()));
    };
    style();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, field, style);
    return field;
}

QLineEdit* secretField(const QString& placeholder)
{
    QLineEdit* field = roundedField(placeholder);
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    return field;
}

namespace {

// The red of a destructive action, readable on either appearance's surface.
constexpr BrandColor destructiveRed = BrandTheme::adaptive(0xC2362F, 0xF0766C);

QPushButton* flatButton(const QString& title, BrandColor colour, double size)
{
    auto* button = new QPushButton(menuTitle(title));
    button->setAccessibleName(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(BrandTypography::font(size, QFont::Medium));
    const auto style = [button, colour] {
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 0; "
                                             "color: %1; text-align: left; }"
                                             "QPushButton:focus { text-decoration: underline; }"
                                             "QPushButton:disabled { color: %2; }")
                .arg(colour.current().name(), BrandTheme::muted.current(0.6).name(QColor::HexArgb)));
    };
    style();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, button, style);
    return button;
}

std::function<void(const QUrl&)>& externalOpener()
{
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

std::function<void(const QString&)>& fileRevealer()
{
    static std::function<void(const QString&)> revealer = [](const QString& path) {
        openExternally(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    return revealer;
}

} // namespace

QPushButton* linkButton(const QString& title, double size)
{
    return flatButton(title, BrandTheme::accentText, size);
}

QPushButton* plainButton(const QString& title, bool destructive, double size)
{
    return flatButton(title, destructive ? destructiveRed : BrandTheme::ink, size);
}

void openExternally(const QUrl& url)
{
    externalOpener()(url);
}

void setExternalOpener(std::function<void(const QUrl&)> opener)
{
    externalOpener() = std::move(opener);
}

void revealFile(const QString& path)
{
    fileRevealer()(path);
}

void setFileRevealer(std::function<void(const QString&)> revealer)
{
    fileRevealer() = std::move(revealer);
}

QWidget* hairlineDivider()
{
    // A plain one-pixel fill: a rounded panel of that height has no inside left to fill once its edge is inset.
    class Hairline final : public QWidget
    {
    public:
        Hairline()
        {
            setObjectName(QStringLiteral("hairline"));
            setFixedHeight(1);
            connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, [this] { update(); });
        }

    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), BrandTheme::hairline.current()); }
    };
    return new Hairline;
}

} // namespace zindle

namespace zindle {

void styleSlider(QSlider* slider)
{
    const auto apply = [slider] {
        slider->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
                           "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
                           "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;"
                           " background: %3; border: 1px solid %4; }"
                           "QSlider::handle:horizontal:focus { border: 2px solid %2; }"
                           "QSlider:disabled { opacity: 0.5; }")
                .arg(BrandTheme::hairline.current().name(), BrandTheme::accent.current().name(),
                    BrandTheme::surface.current().name(), BrandTheme::borderStrong.current().name()));
    };
    apply();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, slider, apply);
}

} // namespace zindle
