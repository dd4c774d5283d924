/*
 * Turns a bundle identifier into a writing category through a fixed series of lookups in which the
 * first match decides. The tables of this file are asked together with the shared app catalogue
 * and the styles' own classification. The order matters, because a later step sees only the
 * identifiers that every earlier step passed over. The tables are built on first use and only read
 * afterwards.
 */
#include "Cleanup/Prompts/AppWritingCategory.h"

#include "Core/AppCatalog.h"
#include "Support/Text/Pattern.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zindle::AppWritingCategories {
namespace {

// Code editors and terminals as other desktops name them, beside this desktop's entries in the app table.
const QSet<QString>& codeBundleIDs()
{
    // Whole identifiers are compared, so a product that puts its version in the identifier needs
    // an entry for each one, as with com.sublimetext.3 and com.sublimetext.4.
    static const QSet<QString> ids{u"com.apple.dt.Xcode"_s, u"com.microsoft.VSCode"_s,
        u"com.microsoft.VSCodeInsiders"_s, u"com.vscodium"_s, u"com.todesktop.230313mzl4w4u92"_s, u"dev.zed.Zed"_s,
        u"dev.zed.Zed-Preview"_s, u"com.exafunction.windsurf"_s, u"com.google.android.studio"_s, u"com.sublimetext.4"_s,
        u"com.sublimetext.3"_s, u"com.panic.Nova"_s, u"com.apple.Terminal"_s, u"com.googlecode.iterm2"_s,
        u"dev.warp.Warp-Stable"_s, u"dev.warp.Warp"_s, u"com.mitchellh.ghostty"_s, u"net.kovidgoyal.kitty"_s,
        u"org.alacritty"_s, u"io.alacritty"_s, u"com.github.wez.wezterm"_s};
    return ids;
}

// Every JetBrains IDE, by its identifier on other desktops and by its desktop-file id here.
const QStringList& codeBundlePrefixes()
{
    // The closing dot and hyphen are part of the match: jetbrains-idea is taken, while an
    // identifier that merely starts with jetbrains is not.
    static const QStringList prefixes{u"com.jetbrains."_s, u"jetbrains-"_s};
    return prefixes;
}

const QSet<QString>& emailBundleIDs()
{
    static const QSet<QString> ids{u"com.apple.mail"_s, u"com.microsoft.Outlook"_s, u"com.superhuman.electron"_s,
        u"com.readdle.smartemail-Mac"_s, u"com.readdle.SparkDesktop"_s, u"com.readdle.spark"_s,
        u"com.mimestream.Mimestream"_s};
    return ids;
}

const QSet<QString>& browserBundleIDs()
{
    static const QSet<QString> ids{u"com.google.Chrome"_s, u"com.apple.Safari"_s, u"com.microsoft.edgemac"_s,
        u"org.mozilla.firefox"_s, u"company.thebrowser.Browser"_s, u"com.brave.Browser"_s, u"com.operasoftware.Opera"_s,
        u"com.vivaldi.Vivaldi"_s};
    return ids;
}

const QHash<QString, AppWritingCategory>& additionalChat()
{
    static const QHash<QString, AppWritingCategory> ids{{u"ru.keepcoder.Telegram"_s, AppWritingCategory::personal},
        {u"desktop.WhatsApp"_s, AppWritingCategory::personal},
        {u"com.facebook.archon"_s, AppWritingCategory::personal}};
    return ids;
}

bool isCode(QStringView bundleID)
{
    if (codeBundleIDs().contains(bundleID.toString()) || AppCatalog::is(bundleID, AppKind::codeEditor) ||
        AppCatalog::is(bundleID, AppKind::terminal))
        return true;
    return std::any_of(codeBundlePrefixes().begin(), codeBundlePrefixes().end(),
        [&](const QString& prefix) { return bundleID.startsWith(prefix); });
}

bool showsWebMail(const std::optional<QString>& title)
{
    // The word must stand alone between spaces, dashes, bars or the ends of the title: "Inbox -
    // Gmail" matches and "Gmailify" does not.
    static const Pattern webMail(uR"re((?:^|[\s\-–—|])Gmail(?:$|[\s\-–—|]))re"_s);
    // A window without a title counts as no web mail, which leaves the browser at general text.
    return title && webMail.isFoundIn(*title);
}

// WritingCategory has no case for code here, so neither an override nor the styles' classification
// can yield code; only isCode leads to it.
AppWritingCategory sameCategory(WritingCategory category)
{
    switch (category) {
    case WritingCategory::personal:
        return AppWritingCategory::personal;
    case WritingCategory::work:
        return AppWritingCategory::work;
    case WritingCategory::email:
        return AppWritingCategory::email;
    case WritingCategory::other:
        break;
    }
    return AppWritingCategory::other;
}

} // namespace

AppWritingCategory detect(QStringView bundleID, std::optional<WritingCategory> override,
    const std::function<std::optional<QString>()>& windowTitle)
{
    // Even an override of other ends the search: a terminal with that override is general text,
    // not code.
    if (override)
        return sameCategory(*override);
    const QString id = bundleID.toString();
    if (isCode(id))
        return AppWritingCategory::code;
    if (emailBundleIDs().contains(id) || AppCatalog::is(id, AppKind::mail))
        return AppWritingCategory::email;
    // A browser is settled here either way and never reaches the classification below.
    if (browserBundleIDs().contains(id) || AppCatalog::is(id, AppKind::browser))
        return showsWebMail(windowTitle()) ? AppWritingCategory::email : AppWritingCategory::other;
    // The styles' own classification comes next, so that every app it knows keeps its kind here.
    if (const WritingCategory known = detectWritingCategory(id); known != WritingCategory::other)
        return sameCategory(known);
    // Reached only when the styles answer other, so an entry in this table cannot change an app
    // they already place. An unknown identifier ends as other.
    return additionalChat().value(id, AppWritingCategory::other);
}

} // namespace zindle::AppWritingCategories
