/*
 * Gives a widget that also derives from AccessibleDetails an accessible interface that keeps no
 * answers of its own but asks the widget at each query. install() registers the factory through
 * which Qt makes that interface. The two free functions at the end enter by the same door as a
 * screen reader, so they see the action list as the interface offers it.
 */
#include "Kit/AccessibleDetails.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace zindle {
namespace {

class DetailedAccessible final : public QAccessibleWidget
{
public:
    DetailedAccessible(QWidget* widget, AccessibleDetails& details)
        : QAccessibleWidget(widget, details.accessibleRole()), details_(details)
    {}

    // Asked again at each call, so a role that changes after construction is followed.
    QAccessible::Role role() const override { return details_.accessibleRole(); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (details_.accessibleHidden())
            state.invisible = true;
        return state;
    }

    int childCount() const override
    {
        // The four child methods test the same flag and have to agree: with children hidden the
        // count is 0, lookups give null and the index is -1.
        return details_.accessibleChildrenHidden() ? 0 : QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override
    {
        return details_.accessibleChildrenHidden() ? nullptr : QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return details_.accessibleChildrenHidden() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        return details_.accessibleChildrenHidden() ? nullptr : QAccessibleWidget::childAt(x, y);
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (details_.accessiblePressable())
            names << pressAction();
        names << details_.accessibleActions();
        return names;
    }

    void doAction(const QString& name) override
    {
        // Pressability is checked again here, so a press that was listed earlier but withdrawn
        // since does not run.
        if (name == pressAction() && details_.accessiblePressable())
            details_.accessiblePress();
        else if (details_.accessibleActions().contains(name))
            details_.performAccessibleAction(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleDetails& details_;
};

QAccessibleInterface* detailedFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // AccessibleDetails is no QObject, so only dynamic_cast can cross over to it from the object.
    // Null for other widgets lets Qt go on looking for an interface.
    auto* details = dynamic_cast<AccessibleDetails*>(object);
    if (!widget || !details)
        return nullptr;
    return new DetailedAccessible(widget, *details);
}

} // namespace

void AccessibleDetails::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(detailedFactory);
        return true;
    }();
    (void)installed;
}

QStringList accessibleActionNames(QWidget* widget)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    QAccessibleActionInterface* actions = interface ? interface->actionInterface() : nullptr;
    return actions ? actions->actionNames() : QStringList();
}

bool doAccessibleAction(QWidget* widget, const QString& name)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    QAccessibleActionInterface* actions = interface ? interface->actionInterface() : nullptr;
    // doAction() reports nothing back, so the name is looked up first. True means that the action
    // was passed on, not that it had an effect.
    if (!actions || !actions->actionNames().contains(name))
        return false;
    actions->doAction(name);
    return true;
}

} // namespace zindle
