/*
 * Builds box layouts with explicit spacing, either installed on a holder with no margins or
 * returned free for the caller to place.
 */
#include "Kit/Layouts.h"

#include <QBoxLayout>

namespace zindle {
namespace {

template <typename Layout>
Layout* edgeToEdge(QWidget* holder, int spacing)
{
    // The constructor installs the layout on the holder, which must not have one already.
    auto* layout = new Layout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QHBoxLayout* rowOf(QWidget* holder, int spacing)
{
    return edgeToEdge<QHBoxLayout>(holder, spacing);
}

QVBoxLayout* columnOf(QWidget* holder, int spacing)
{
    return edgeToEdge<QVBoxLayout>(holder, spacing);
}

QHBoxLayout* spreadRow(std::initializer_list<QWidget*> leading, std::initializer_list<QWidget*> trailing, int spacing)
{
    // This row has no parent: the caller must add it to a layout or widget, which then takes
    // ownership.
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (QWidget* widget : leading)
        row->addWidget(widget);
    row->addStretch();
    for (QWidget* widget : trailing)
        row->addWidget(widget);
    return row;
}

} // namespace zindle
