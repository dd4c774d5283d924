/*
 * Keeps a list of references to files, not the files themselves, and stores it as JSON in the
 * settings. Most changes build a new list, assign it to files and then save, so a failure on the
 * way leaves the old list in place. Unpinned entries run out after a fixed lifetime; expire()
 * drops them at start, on a repeating timer and before most operations. Outcomes for the user go
 * into status.
 */
#include "Commands/Files/FileDumpStore.h"

#include "Commands/Files/FileBookmark.h"
#include "Commands/Files/FileDesktop.h"
#include "Core/ZindleError.h"
#include "Storage/SettingsFile.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <numeric>
#include <set>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// The path with its links resolved when it exists, else merely made absolute and clean.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool exists(const QString& path)
{
    return QFileInfo(path).exists();
}

} // namespace

FileDumpStore::FileDumpStore(SettingsFile& settings, FileDesktop& desktop, bool startTimer)
    : settings_(settings), desktop_(desktop)
{
    if (const auto stored = settings_.data(key)) {
        try {
            files.initialize(decode(*stored));
        } catch (const JsonFailure&) {
            // An unreadable list starts the dump empty; the stored value stays until the next save.
        }
    }
    // Runs after loading, so entries that ran out while the program was closed are gone before
    // anyone reads the list.
    expire(Clock::current().currentDateTime());
    if (startTimer)
        scheduleSweep();
}

FileDumpStore::~FileDumpStore()
{
    if (sweep_)
        Clock::current().cancel(sweep_);
}

void FileDumpStore::scheduleSweep()
{
    // Each timer runs once and sets up the next. The QPointer turns a late call into nothing when
    // the store is gone, and clearing sweep_ keeps the destructor from cancelling a timer that has
    // already fired.
    sweep_ = Clock::current().schedule(sweepInterval, [store = QPointer(this)] {
        if (!store)
            return;
        store->sweep_ = 0;
        store->expire(Clock::current().currentDateTime());
        store->scheduleSweep();
    });
}

// Pinned files come first, then the most recently added. Sorting positions instead of entries
// gives equal entries a fixed order, which std::sort alone does not promise.
std::vector<DumpFile> FileDumpStore::sortedFiles() const
{
    // Stable by the stored position, which breaks every tie.
    std::vector<size_t> order(files->size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [this](size_t left, size_t right) {
        const DumpFile& a = files->at(left);
        const DumpFile& b = files->at(right);
        if (a.pinned != b.pinned)
            return a.pinned;
        if (a.addedAt != b.addedAt)
            return a.addedAt > b.addedAt;
        return left < right;
    });
    std::vector<DumpFile> sorted;
    for (size_t index : order)
        sorted.push_back(files->at(index));
    return sorted;
}

void FileDumpStore::expire(const QDateTime& now)
{
    std::vector<DumpFile> kept;
    for (const DumpFile& file : files.get()) {
        // The end is exclusive: an entry is dropped at exactly addedAt plus the lifetime. Pinned
        // entries stay whatever their age.
        if (file.pinned || now < file.addedAt.addSecs(std::chrono::seconds(lifetime).count()))
            kept.push_back(file);
    }
    // No change means no write. This also keeps an unreadable stored list from being overwritten
    // at start, when the list in memory is empty.
    if (kept.size() == files->size())
        return;
    files = std::move(kept);
    save();
}

QString FileDumpStore::currentPath(const DumpFile& file) const
{
    return resolveBookmark(file.bookmark).value_or(file.path);
}

// Adds all the files or none: everything happens on a copy, and a missing file or failed bookmark
// throws before the copy is assigned. Entries dropped by the first expire() stay dropped even
// then.
int FileDumpStore::add(const QList<QUrl>& urls, const QDateTime& now)
{
    expire(now);
    if (urls.isEmpty())
        throw ZindleError(u"Copy files in your file manager first, then say ‘Add to file dump’."_s);
    std::vector<DumpFile> working = files.get();
    std::set<QString> seen;
    int count = 0;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString resolved = resolvedPath(url.toLocalFile());
        // Compared with links resolved, so a file and a link to it in the same call count once.
        if (!seen.insert(resolved).second)
            continue;
        if (!exists(resolved))
            throw ZindleError(u"‘%1’ is no longer available. Copy the file again."_s.arg(url.fileName()));
        const QByteArray bookmark = makeBookmark(resolved);
        const QString name = QFileInfo(resolved).fileName();
        // Compares where each entry's file is now, not its stored path. If a.txt was added and
        // then renamed to b.txt in the same folder, adding b.txt refreshes that entry, which keeps
        // its id and its pin.
        auto match = std::find_if(working.begin(), working.end(),
            [&](const DumpFile& file) { return resolvedPath(currentPath(file)) == resolved; });
        if (match != working.end()) {
            match->addedAt = now;
            match->bookmark = bookmark;
            match->path = resolved;
            match->name = name;
        } else {
            working.push_back({QUuid::createUuid(), name, resolved, bookmark, now, false});
        }
        ++count;
    }
    if (count == 0)
        throw ZindleError(u"The clipboard contains no files. Copy files in your file manager first."_s);
    files = std::move(working);
    save();
    status = u"Added %1 %2."_s.arg(count).arg(count == 1 ? u"file"_s : u"files"_s);
    return count;
}

void FileDumpStore::addClipboard()
{
    try {
        add(desktop_.fileURLs(), Clock::current().currentDateTime());
    } catch (const Failure& failure) {
        status = failure.sentence();
    }
}

void FileDumpStore::togglePin(const QUuid& id, const QDateTime& now)
{
    expire(now);
    std::vector<DumpFile> changed = files.get();
    auto entry = std::find_if(changed.begin(), changed.end(), [&](const DumpFile& file) { return file.id == id; });
    if (entry == changed.end())
        return;
    entry->pinned = !entry->pinned;
    // Unpinning starts a new lifetime. With the old time, a file pinned for longer than the
    // lifetime would vanish at the next expire().
    if (!entry->pinned)
        entry->addedAt = now;
    files = std::move(changed);
    save();
}

void FileDumpStore::remove(const QUuid& id)
{
    std::vector<DumpFile> kept = files.get();
    std::erase_if(kept, [&](const DumpFile& file) { return file.id == id; });
    files = std::move(kept);
    save();
    status = u"Removed from file dump. Original file unchanged."_s;
}

// Gives the file's present location, or sets status and gives nothing. An entry whose file is
// missing stays in the list, so it works again once its drive is back.
std::optional<QUrl> FileDumpStore::available(const QUuid& id)
{
    expire(Clock::current().currentDateTime());
    auto entry = std::find_if(files->begin(), files->end(), [&](const DumpFile& file) { return file.id == id; });
    if (entry == files->end()) {
        status = u"This item has expired."_s;
        return std::nullopt;
    }
    const QString path = currentPath(*entry);
    if (!exists(path)) {
        status = u"‘%1’ is unavailable. It may have been deleted or its drive disconnected."_s.arg(entry->name);
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

void FileDumpStore::open(const QUuid& id)
{
    const auto url = available(id);
    // When available() gives nothing it has already set status, so only a refusal by the desktop
    // is reported here.
    if (url && !desktop_.open(*url))
        status = u"Couldn’t open %1."_s.arg(url->fileName());
}

void FileDumpStore::copy(const QUuid& id)
{
    const auto url = available(id);
    if (!url)
        return;
    status = desktop_.setFileURL(*url) ? u"Copied %1."_s.arg(url->fileName()) : u"Couldn’t copy the file."_s;
}

void FileDumpStore::save()
{
    settings_.setData(key, encode(files.get()));
}

// The bookmark is raw bytes, which JSON cannot hold, so it is written as Base64. decode() reads
// the same keys, so a key renamed here has to change there too.
QByteArray FileDumpStore::encode(const std::vector<DumpFile>& files)
{
    QJsonArray array;
    for (const DumpFile& file : files) {
        array.append(QJsonObject{{u"id"_s, storedUuid(file.id)}, {u"name"_s, file.name}, {u"path"_s, file.path},
            {u"bookmark"_s, QString::fromLatin1(file.bookmark.toBase64())}, {u"addedAt"_s, storedDate(file.addedAt)},
            {u"pinned"_s, file.pinned}});
    }
    return writeJson(array);
}

std::vector<DumpFile> FileDumpStore::decode(const QByteArray& data)
{
    std::vector<DumpFile> decoded;
    for (const QJsonObject& object : jsonObjects(parseJsonArray(data))) {
        const JsonReader reader(object);
        // By default Qt skips illegal characters and would turn a damaged bookmark into other
        // bytes. Aborting makes the whole list count as unreadable, and the constructor then
        // starts empty.
        const auto bookmark = QByteArray::fromBase64Encoding(
            reader.string("bookmark"_L1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bookmark)
            throw JsonFailure(u"The bookmark is not Base64."_s);
        decoded.push_back({reader.uuid("id"_L1), reader.string("name"_L1), reader.string("path"_L1), *bookmark,
            reader.date("addedAt"_L1), reader.boolean("pinned"_L1)});
    }
    return decoded;
}

} // namespace zindle
