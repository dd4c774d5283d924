#pragma once
// What Qt's accessibility cannot be told through a widget's properties: a role of our choosing (a header, a button
// that is no QAbstractButton), named actions beside the press ("Move to left edge"), leaving a purely decorative
// view out of the tree, and a view that is one element with its child views left out. A widget that derives from
// AccessibleDetails gets an accessible interface that asks it; every other widget keeps Qt's own. Main thread.

#include <QAccessible>
#include <QStringList>

class QWidget;

namespace zindle {

class AccessibleDetails
{
public:
    virtual ~AccessibleDetails() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    // Whether assistive technology can press it; press() is then offered as the standard press action.
    virtual bool accessiblePressable() const { return false; }
    virtual bool accessiblePress() { return false; }
    // Further actions by name, in the order offered.
    virtual QStringList accessibleActions() const { return {}; }
    virtual bool performAccessibleAction(const QString&) { return false; }
    // A decorative view that assistive technology should skip.
    virtual bool accessibleHidden() const { return false; }
    // A view that assistive technology sees as one element, its name and description telling all: its child views
    // are not offered.
    virtual bool accessibleChildrenHidden() const { return false; }

    // Registers the interface factory once; each widget that derives from this class calls it when it is made.
    static void install();
};

// The names that assistive technology sees for a widget's actions: the press first when offered, then the others.
// Null when `widget` has no accessible interface.
QStringList accessibleActionNames(QWidget* widget);
// Runs the action of that name through the accessible interface, as a screen reader would.
bool doAccessibleAction(QWidget* widget, const QString& name);

} // namespace zindle
