#pragma once
// The window's navigation by one string, AppShared::section: the sidebar groups, their tabs, and which page shows a
// section. Any string is allowed; one that names no page shows the overview. Any thread.

#include <QString>
#include <QStringList>

#include <vector>

namespace zindle::Navigation {

struct SidebarEntry
{
    QString title;
    QString symbol;
    QString section; // written on click
};

const std::vector<SidebarEntry>& sidebar();

// "Home", "History", "Library", "Personalise" or "Settings".
QString group(const QString& section);
QStringList tabs(const QString& group);

// The page a section shows, by the key it is registered under; sections that share a page share a key
// ("Models" and "Developer", "Dictionary" and "Vocabulary"), so its state survives a switch between them.
QString pageKey(const QString& section);

} // namespace zindle::Navigation
