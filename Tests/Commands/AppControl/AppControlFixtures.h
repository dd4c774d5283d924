/*
 * Builds buttons, text fields and checkboxes with just the flags a test needs, and wraps a list of
 * them in a snapshot of one fixed app.
 */
#pragma once
// Controls and snapshots for the app-control tests, built in a line each.

#include "Commands/AppControl/AppCommandModel.h"

namespace zindle::testing {

inline AppCommandControl button(QString id, QString title)
{
    AppCommandControl control;
    control.id = std::move(id);
    control.role = QStringLiteral("AXButton");
    control.title = std::move(title);
    control.supportsPress = true;
    return control;
}

inline AppCommandControl field(QString id, QString title, bool focused = false)
{
    AppCommandControl control;
    control.id = std::move(id);
    control.role = QStringLiteral("AXTextField");
    control.title = std::move(title);
    control.editable = true;
    control.supportsTextEntry = true;
    control.focused = focused;
    return control;
}

inline AppCommandControl toggle(QString id, QString title, QString state)
{
    // A toggle is a button first, so it keeps supportsPress; the role is then overwritten.
    AppCommandControl control = button(std::move(id), std::move(title));
    control.role = QStringLiteral("AXCheckBox");
    control.stateDescription = std::move(state);
    return control;
}

inline AppAccessibilitySnapshot snapshotOf(std::vector<AppCommandControl> controls)
{
    AppAccessibilitySnapshot snapshot{{42, QStringLiteral("org.example.Notes.desktop"), QStringLiteral("Notes")},
        std::move(controls), std::nullopt, {}};
    // The focused ID is derived from the controls' own flags, so the two agree. The first focused
    // control wins: with "a" and "b" both focused the ID is "a", and with none it stays empty.
    for (const AppCommandControl& control : snapshot.controls) {
        if (control.focused && !snapshot.focusedControlID)
            snapshot.focusedControlID = control.id;
    }
    return snapshot;
}

} // namespace zindle::testing
