#pragma once
// Binding a view to a published value once: the view takes the value now and on every change, and writes back only
// from the user's own signals, so a change from elsewhere never echoes. Main thread.

#include "Core/Published.h"
#include "Kit/Controls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace zindle {

// Calls `apply(value)` now and after every assignment, for as long as `context` lives.
template <class T, class Apply>
void bind(Published<T>& value, const QObject* context, Apply apply)
{
    apply(value.get());
    value.observe(context, std::function<void(const T&)>(apply));
}

inline void bindText(QLabel* label, Published<QString>& value)
{
    label->setTextFormat(Qt::PlainText);
    bind(value, label, [label](const QString& text) { label->setText(text); });
}

// A checkable button (a Switch, a check box) shows the flag and sets it when the user clicks.
inline void bindChecked(QAbstractButton* button, Published<bool>& value)
{
    bind(value, button, [button](bool on) { button->setChecked(on); });
    QObject::connect(button, &QAbstractButton::clicked, button, [&value](bool on) { value = on; });
}

inline void bindText(QLineEdit* field, Published<QString>& value)
{
    bind(value, field, [field](const QString& text) {
        if (field->text() != text)
            field->setText(text);
    });
    QObject::connect(field, &QLineEdit::textEdited, field, [&value](const QString& text) { value = text; });
}

// A picker shows `indexOf(value)` and writes `valueAt(index)` back when the user chooses a segment.
template <class T>
void bindSelection(
    SegmentedPicker* picker, Published<T>& value, std::function<int(const T&)> indexOf, std::function<T(int)> valueAt)
{
    bind(value, picker, [picker, indexOf](const T& current) { picker->setCurrentIndex(indexOf(current)); });
    QObject::connect(picker, &SegmentedPicker::selected, picker, [&value, valueAt](int index) {
        if (index >= 0)
            value = valueAt(index);
    });
}

} // namespace zindle
