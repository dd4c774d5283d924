/*
 * Maps one section string to what the window shows for it: group() finds the sidebar entry it
 * belongs to, tabs() lists the tabs of that group, and pageKey() names the page. Each sidebar
 * entry carries the section a click writes, and group() must lead that section back to the entry's
 * own title: "Scratchpad", for example, gives "Library". Unknown strings end at Home and Overview.
 */
#include "Views/Navigation.h"

namespace zindle::Navigation {

const std::vector<SidebarEntry>& sidebar()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. C++ lets only one thread do that first construction.
    static const std::vector<SidebarEntry> entries{
        {QStringLiteral("Home"), QStringLiteral("square.grid.2x2"), QStringLiteral("Overview")},
        {QStringLiteral("History"), QStringLiteral("clock.arrow.circlepath"), QStringLiteral("History")},
        {QStringLiteral("Library"), QStringLiteral("folder"), QStringLiteral("Scratchpad")},
        {QStringLiteral("Personalise"), QStringLiteral("wand.and.stars"), QStringLiteral("Dictionary")},
        {QStringLiteral("Settings"), QStringLiteral("gearshape"), QStringLiteral("General")},
    };
    return entries;
}

QString group(const QString& section)
{
    // Compares whole strings, case included: "library" matches no key and ends as Home.
    const auto in = [&](std::initializer_list<const char16_t*> keys) {
        for (const char16_t* key : keys) {
            if (section == QStringView(key))
                return true;
        }
        return false;
    };
    if (section == u"History")
        return QStringLiteral("History");
    if (in({u"Library", u"Projects", u"Scratchpad", u"Clipboard", u"File dump"}))
        return QStringLiteral("Library");
    if (in({u"Personalise", u"Dictionary", u"Vocabulary", u"Styles", u"Transforms"}))
        return QStringLiteral("Personalise");
    if (in({u"Settings", u"General", u"Processing", u"Account", u"Models", u"Developer", u"A/B test"}))
        return QStringLiteral("Settings");
    return QStringLiteral("Home");
}

QStringList tabs(const QString& group)
{
    if (group == u"Home")
        return {QStringLiteral("Overview"), QStringLiteral("Insights")};
    if (group == u"Library")
        return {QStringLiteral("Scratchpad"), QStringLiteral("Projects"), QStringLiteral("Clipboard")};
    if (group == u"Personalise")
        return {QStringLiteral("Dictionary"), QStringLiteral("Styles"), QStringLiteral("Transforms")};
    if (group == u"Settings")
        return {QStringLiteral("General"), QStringLiteral("Processing"), QStringLiteral("Account"),
            QStringLiteral("Models")};
    // History is a single page, so it gets an empty list here, as an unknown group does.
    return {};
}

QString pageKey(const QString& section)
{
    if (section == u"Developer")
        return QStringLiteral("Models");
    if (section == u"Vocabulary")
        return QStringLiteral("Dictionary");
    static const QStringList pages{QStringLiteral("Insights"), QStringLiteral("History"), QStringLiteral("Scratchpad"),
        QStringLiteral("Projects"), QStringLiteral("Clipboard"), QStringLiteral("File dump"),
        QStringLiteral("Dictionary"), QStringLiteral("Styles"), QStringLiteral("Transforms"), QStringLiteral("General"),
        QStringLiteral("Processing"), QStringLiteral("Account"), QStringLiteral("Models"), QStringLiteral("A/B test")};
    // A group's name is not always a page: "Library" is missing from the list and gives
    // "Overview", while "History" is both.
    return pages.contains(section) ? section : QStringLiteral("Overview");
}

} // namespace zindle::Navigation
