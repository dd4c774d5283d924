#include "Views/ControlRows.h"

#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"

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

QWidget* hairlineDivider()
{
    auto* line = new Panel(0, BrandTheme::hairline, 1);
    line->setFixedHeight(1);
    return line;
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
