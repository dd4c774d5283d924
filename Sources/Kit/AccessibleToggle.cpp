/*
 * Answers for a check box or Switch with its live checked state, a name that falls back to its
 * label, and actions that end in a real click. toggleFactory() picks the classes by name, and
 * installToggleAccessibility() registers it with Qt once.
 */
#include "Kit/AccessibleToggle.h"

#include "Kit/Controls.h"

#include <QAccessibleWidget>
#include <QCheckBox>

namespace zindle {
namespace {

// A mnemonic's marker leaves the name; a doubled one stands for itself.
QString withoutMnemonic(const QString& text)
{
    QString name;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // The step past a marker happens inside the test, so the character after it is appended
        // unseen: "A && &B" becomes "A & B". A lone marker at the end is dropped.
        if (text[index] == u'&' && ++index == text.size())
            break;
        name.append(text[index]);
    }
    return name;
}

class ToggleAccessible final : public QAccessibleWidget
{
public:
    explicit ToggleAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        // Only a QCheckBox has a third state, which the plain checked flag cannot express.
        if (const auto* box = qobject_cast<const QCheckBox*>(button()))
            state.checkStateMixed = box->checkState() == Qt::PartiallyChecked;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        // A name that the base class finds wins; the label stands in only for an empty one.
        return kind == QAccessible::Name && text.isEmpty() ? withoutMnemonic(button()->text()) : text;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << toggleAction() << pressAction();
        return names << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // Other names, such as setting the focus, belong to the base class.
        if (name != toggleAction() && name != pressAction())
            QAccessibleWidget::doAction(name);
        else if (widget()->isEnabled())
            button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* toggleFactory(const QString& className, QObject* object)
{
    // Qt asks with each class name from the most derived up, so a subclass of QCheckBox arrives
    // here too. The meta-object's name carries the namespace, which a plain "Switch" would lack.
    if (className != u"QCheckBox" && className != QLatin1StringView(Switch::staticMetaObject.className()))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new ToggleAccessible(button) : nullptr;
}

} // namespace

void installToggleAccessibility()
{
    static const bool installed = [] {
        // Qt asks the factory installed last first, so this one answers before Qt's own only when
        // installed after it.
        QAccessible::installFactory(toggleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace zindle
