/*
 * Turns spoken text into a request to gather files, and refuses it as soon as one test fails.
 * parse() normalizes the text, splits it into words and runs the tests over those words. Later
 * tests lean on earlier ones: the vocabulary test comes before folder, count and kind are read,
 * and the folder must be known before its own words can be told from words that name a kind.
 * requiresFileWorkflow() is a looser test over the same word lists. All lists live in one constant
 * Tables object, so the functions share no changing state.
 */
#include "Commands/Files/FileCommandWorkflow.h"

#include "Commands/Files/CommandWords.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QHash>
#include <QSet>

#include <map>

using namespace Qt::StringLiterals;

namespace zindle::FileCommandWorkflow {
namespace {

using Words = QStringList;
using WordSet = QSet<QString>;

// Measured on the trimmed and folded text; exactly 300 characters still pass.
constexpr qsizetype longestText = 300;

// Members are initialized in the order they are declared, and several are built from earlier ones:
// extensionSet from knownExtensions, extensionTokens from both, allowedVocabulary and
// typeQualifiers from the sets above them. Moving a source list below a set built from it would
// read a member that does not exist yet.
struct Tables
{
    // Each alias is a run of words, so "download" names the folder only when "folder" follows it.
    // The words "documents" and "docs" also look like a file kind, which is why parseFileType()
    // sets the alias words aside first.
    std::vector<std::pair<FileWorkflowSourceFolder, std::vector<Words>>> sourceAliases{
        {FileWorkflowSourceFolder::downloads,
            {{u"downloads"_s}, {u"download"_s, u"folder"_s}, {u"downloads"_s, u"folder"_s}}},
        {FileWorkflowSourceFolder::documents,
            {{u"documents"_s}, {u"document"_s, u"folder"_s}, {u"documents"_s, u"folder"_s}, {u"docs"_s}}},
        {FileWorkflowSourceFolder::desktop, {{u"desktop"_s}, {u"desktop"_s, u"folder"_s}}},
    };
    Words knownExtensions{u"7z"_s, u"aac"_s, u"aiff"_s, u"avi"_s, u"avif"_s, u"csv"_s, u"doc"_s, u"docx"_s, u"flac"_s,
        u"gif"_s, u"gz"_s, u"heic"_s, u"jpeg"_s, u"jpg"_s, u"m4a"_s, u"m4v"_s, u"md"_s, u"mkv"_s, u"mov"_s, u"mp3"_s,
        u"mp4"_s, u"ogg"_s, u"pages"_s, u"pdf"_s, u"png"_s, u"rar"_s, u"rtf"_s, u"svg"_s, u"tar"_s, u"tif"_s, u"tiff"_s,
        u"txt"_s, u"wav"_s, u"webm"_s, u"webp"_s, u"xls"_s, u"xlsx"_s, u"zip"_s};
    WordSet extensionSet{knownExtensions.begin(), knownExtensions.end()};
    // Adds the spoken plural of each extension: "pdf" also gives "pdfs".
    WordSet extensionTokens = [this] {
        WordSet tokens = extensionSet;
        for (const QString& extension : knownExtensions)
            tokens.insert(extension + u's');
        return tokens;
    }();
    QHash<QString, int> numberWords{{u"one"_s, 1}, {u"two"_s, 2}, {u"three"_s, 3}, {u"four"_s, 4}, {u"five"_s, 5},
        {u"six"_s, 6}, {u"seven"_s, 7}, {u"eight"_s, 8}, {u"nine"_s, 9}, {u"ten"_s, 10}, {u"eleven"_s, 11},
        {u"twelve"_s, 12}, {u"thirteen"_s, 13}, {u"fourteen"_s, 14}, {u"fifteen"_s, 15}, {u"sixteen"_s, 16},
        {u"seventeen"_s, 17}, {u"eighteen"_s, 18}, {u"nineteen"_s, 19}, {u"twenty"_s, 20}};
    // These words are absent from the vocabulary below as well. Keeping them here means that a
    // word later added to the vocabulary is still refused until it also leaves this list.
    WordSet unsupportedActions{u"delete"_s, u"deleting"_s, u"deleted"_s, u"remove"_s, u"removing"_s, u"move"_s,
        u"moving"_s, u"rename"_s, u"renaming"_s, u"screenshot"_s, u"screen"_s, u"capture"_s, u"launch"_s, u"mute"_s,
        u"unmute"_s, u"volume"_s, u"bluetooth"_s, u"play"_s, u"pause"_s, u"email"_s, u"mail"_s, u"send"_s, u"upload"_s,
        u"share"_s, u"print"_s, u"compress"_s, u"extract"_s, u"paste"_s, u"clipboard"_s, u"modified"_s, u"modify"_s,
        u"updated"_s, u"update"_s, u"changed"_s, u"change"_s, u"created"_s, u"older"_s, u"newer"_s, u"excluding"_s,
        u"exclude"_s, u"except"_s, u"fewer"_s, u"less"_s, u"roughly"_s, u"around"_s};
    std::vector<Words> unsupportedPhrases{{u"at"_s, u"most"_s}, {u"at"_s, u"least"_s}, {u"up"_s, u"to"_s},
        {u"no"_s, u"more"_s, u"than"_s}, {u"more"_s, u"than"_s}, {u"less"_s, u"than"_s}, {u"fewer"_s, u"than"_s}};
    WordSet copyForms{u"copy"_s, u"copies"_s, u"copying"_s};
    WordSet addForms{u"add"_s, u"adds"_s, u"adding"_s};
    // Together with the extensions, kind words and numbers, these are the words parse() accepts. A
    // word added to an alias, verb, recency or courtesy list has no effect in parse() until it is
    // allowed here too.
    WordSet baseVocabulary{u"please"_s, u"could"_s, u"can"_s, u"you"_s, u"open"_s, u"in"_s, u"from"_s, u"within"_s,
        u"inside"_s, u"my"_s, u"the"_s, u"a"_s, u"an"_s, u"folder"_s, u"folders"_s, u"downloads"_s, u"download"_s,
        u"documents"_s, u"document"_s, u"docs"_s, u"desktop"_s, u"copy"_s, u"copies"_s, u"copying"_s, u"add"_s,
        u"adds"_s, u"adding"_s, u"put"_s, u"save"_s, u"saves"_s, u"saving"_s, u"last"_s, u"latest"_s, u"newest"_s,
        u"most"_s, u"recent"_s, u"recently"_s, u"file"_s, u"files"_s, u"to"_s, u"into"_s, u"and"_s, u"then"_s,
        u"them"_s, u"it"_s, u"those"_s, u"for"_s, u"me"_s, u"of"_s, u"now"_s, u"thanks"_s, u"matching"_s,
        u"downloaded"_s, u"couple"_s, u"dump"_s, u"filedump"_s, u"only"_s};
    WordSet vocabularyKindWords{u"image"_s, u"images"_s, u"photo"_s, u"photos"_s, u"picture"_s, u"pictures"_s,
        u"video"_s, u"videos"_s, u"movie"_s, u"movies"_s, u"audio"_s, u"audios"_s, u"sound"_s, u"sounds"_s,
        u"spreadsheet"_s, u"spreadsheets"_s, u"archive"_s, u"archives"_s};
    WordSet typeWords{u"image"_s, u"images"_s, u"photo"_s, u"photos"_s, u"picture"_s, u"pictures"_s, u"video"_s,
        u"videos"_s, u"movie"_s, u"movies"_s, u"audio"_s, u"audios"_s, u"document"_s, u"documents"_s, u"spreadsheet"_s,
        u"spreadsheets"_s, u"archive"_s, u"archives"_s};
    WordSet actionVerbs{u"copy"_s, u"copies"_s, u"copying"_s, u"add"_s, u"adds"_s, u"adding"_s, u"put"_s, u"save"_s,
        u"saves"_s, u"saving"_s};
    WordSet recencyWords{u"last"_s, u"latest"_s, u"newest"_s, u"recent"_s, u"recently"_s};
    WordSet courtesyWords{u"please"_s, u"thanks"_s, u"now"_s};
    WordSet openConnectors{u"my"_s, u"the"_s, u"folder"_s};
    // Words that may stand right before "file" or "files" without naming a kind of file;
    // typeQualifiers adds the numbers, extensions and kind words.
    WordSet qualifierWords{u"the"_s, u"my"_s, u"a"_s, u"an"_s, u"last"_s, u"latest"_s, u"newest"_s, u"recent"_s,
        u"recently"_s, u"most"_s, u"matching"_s, u"downloaded"_s, u"file"_s, u"files"_s, u"from"_s, u"in"_s, u"of"_s,
        u"to"_s, u"and"_s, u"add"_s, u"adds"_s, u"adding"_s, u"copy"_s, u"copies"_s, u"copying"_s, u"put"_s, u"save"_s,
        u"saves"_s, u"saving"_s};
    WordSet requestKindWords{u"file"_s, u"files"_s, u"image"_s, u"images"_s, u"photo"_s, u"photos"_s, u"picture"_s,
        u"pictures"_s, u"video"_s, u"videos"_s, u"audio"_s, u"audios"_s, u"document"_s, u"documents"_s,
        u"spreadsheet"_s, u"spreadsheets"_s, u"archive"_s, u"archives"_s};
    // Used by requiresFileWorkflow() alone. It is wider than actionVerbs on purpose of the looser
    // test: "grab" or "fetch" counts here, though parse() refuses both as unknown words.
    WordSet gatheringVerbs{u"copy"_s, u"copies"_s, u"copying"_s, u"add"_s, u"adds"_s, u"adding"_s, u"put"_s, u"puts"_s,
        u"putting"_s, u"save"_s, u"saves"_s, u"saving"_s, u"bring"_s, u"brings"_s, u"bringing"_s, u"fetch"_s,
        u"fetches"_s, u"fetching"_s, u"grab"_s, u"grabs"_s, u"grabbing"_s, u"get"_s, u"gets"_s, u"getting"_s,
        u"collect"_s, u"collects"_s, u"collecting"_s, u"pick"_s, u"picks"_s, u"picking"_s, u"place"_s, u"places"_s,
        u"placing"_s};
    std::vector<std::pair<FileWorkflowFileCategory, WordSet>> categoryWords{
        {FileWorkflowFileCategory::image,
            {u"image"_s, u"images"_s, u"photo"_s, u"photos"_s, u"picture"_s, u"pictures"_s}},
        {FileWorkflowFileCategory::video, {u"video"_s, u"videos"_s, u"movie"_s, u"movies"_s}},
        {FileWorkflowFileCategory::audio, {u"audio"_s, u"audios"_s, u"sound"_s, u"sounds"_s}},
        {FileWorkflowFileCategory::document, {u"document"_s, u"documents"_s, u"spreadsheet"_s, u"spreadsheets"_s}},
        {FileWorkflowFileCategory::archive, {u"archive"_s, u"archives"_s}},
    };
    // Digits are allowed from "1" to "20", the same range as the number words, so "21" is refused
    // as an unknown word before any count is read.
    WordSet numerals = [] {
        WordSet set;
        for (int value = 1; value <= 20; ++value)
            set.insert(QString::number(value));
        return set;
    }();
    WordSet allowedVocabulary = [this] {
        WordSet set = baseVocabulary;
        set.unite(extensionTokens).unite(vocabularyKindWords).unite(numerals);
        for (auto it = numberWords.begin(); it != numberWords.end(); ++it)
            set.insert(it.key());
        return set;
    }();
    WordSet typeQualifiers = [this] {
        WordSet set = qualifierWords;
        for (auto it = numberWords.begin(); it != numberWords.end(); ++it)
            set.insert(it.key());
        set.insert(u"couple"_s);
        set.unite(numerals).unite(extensionTokens).unite(typeWords);
        return set;
    }();
};

const Tables& tables()
{
    // Built on the first call and then only read. C++ runs the initialization of a local static
    // once even when several threads arrive together.
    static const Tables shared;
    return shared;
}

std::optional<QString> normalizedText(QStringView text)
{
    const QString trimmedText = trimmed(text);
    if (trimmedText.isEmpty())
        return std::nullopt;
    // A line break or semicolon may separate several instructions, and the grammar reads a single
    // one, so such text is refused whole. Trimming comes first, so a break at either end does no
    // harm.
    if (trimmedText.contains(u'\n') || trimmedText.contains(u'\r') || trimmedText.contains(u';'))
        return std::nullopt;
    QString folded = foldedLowercase(trimmedText);
    // The negation pattern is written with the straight apostrophe; without this step "don’t"
    // typed with the curly one would not match it.
    folded.replace(u'’', u'\'');
    return folded;
}

// Searches the text and not the word list, because the pattern holds an apostrophe and a space.
// The word boundaries keep "not" from matching inside "note".
bool containsNegation(const QString& text)
{
    static const Pattern negation(u"\\b(?:don't|dont|do not|never|without|avoid|can't|cannot)\\b"_s);
    static const Pattern bareNot(u"\\bnot\\b"_s);
    return negation.isFoundIn(text) || bareNot.isFoundIn(text);
}

bool containsUnsupportedAction(const Words& tokens)
{
    const Tables& t = tables();
    if (std::any_of(
            tokens.begin(), tokens.end(), [&](const QString& token) { return t.unsupportedActions.contains(token); }))
        return true;
    for (const Words& phrase : t.unsupportedPhrases) {
        if (containsWordSequence(tokens, phrase))
            return true;
    }
    // One copy word and one add word may stand together, as in "copy the last file from Downloads
    // and add it to my file dump". The same verb twice suggests two separate instructions and is
    // refused.
    const auto countOf = [&](const WordSet& forms) {
        return std::count_if(tokens.begin(), tokens.end(), [&](const QString& token) { return forms.contains(token); });
    };
    return countOf(t.copyForms) > 1 || countOf(t.addForms) > 1;
}

bool containsUnsupportedVocabulary(const Words& tokens)
{
    return std::any_of(
        tokens.begin(), tokens.end(), [](const QString& token) { return !tables().allowedVocabulary.contains(token); });
}

const std::vector<Words>& aliasesOf(FileWorkflowSourceFolder folder)
{
    for (const auto& [candidate, aliases] : tables().sourceAliases) {
        if (candidate == folder)
            return aliases;
    }
    // Reached only for a folder that has no row in the table; the first row, Downloads, then
    // stands in.
    return tables().sourceAliases.front().second;
}

bool mentions(const Words& tokens, FileWorkflowSourceFolder folder)
{
    const auto& aliases = aliasesOf(folder);
    return std::any_of(
        aliases.begin(), aliases.end(), [&](const Words& alias) { return containsWordSequence(tokens, alias); });
}

// Catches a kind the grammar has no rule for by looking at the word right before "file" or
// "files". "Two files" and "pdf files" pass, while "open files" is refused, since "open" is in the
// vocabulary but is no qualifier.
bool hasUnsupportedFileType(const Words& tokens, FileWorkflowSourceFolder source)
{
    // The folder's own words may also stand before "files": "desktop files" passes when the source
    // is Desktop, although "desktop" is not in typeQualifiers.
    WordSet aliasWords;
    for (const Words& alias : aliasesOf(source)) {
        for (const QString& word : alias)
            aliasWords.insert(word);
    }
    // Starts at the second word, because a leading "file" has no word before it to check.
    for (qsizetype index = 1; index < tokens.size(); ++index) {
        if (tokens[index] != "file"_L1 && tokens[index] != "files"_L1)
            continue;
        // This "file" belongs to the name of the destination and says nothing about the kind.
        if (index + 1 < tokens.size() && tokens[index + 1] == "dump"_L1)
            continue;
        const QString& before = tokens[index - 1];
        if (!tables().typeQualifiers.contains(before) && !aliasWords.contains(before))
            return true;
    }
    return false;
}

// A token's number: ASCII digits that fit, or a number word.
std::optional<qint64> valueOf(const QString& token)
{
    // Tests for ASCII digits by hand, so "7z" is not a number and neither are digits of other
    // scripts.
    const bool digits =
        !token.isEmpty() && std::all_of(token.begin(), token.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits) {
        bool fits = false;
        const qint64 value = token.toLongLong(&fits);
        if (fits)
            return value;
        return std::nullopt;
    }
    if (auto found = tables().numberWords.find(token); found != tables().numberWords.end())
        return found.value();
    return std::nullopt;
}

// Collects the numbers that count files and gives a result only when they agree. Without any such
// number it falls back to one file where the wording allows that, and otherwise gives nothing, so
// parse() refuses the request.
std::optional<qint64> parseCount(const Words& tokens)
{
    const Tables& t = tables();
    std::vector<qint64> candidates;
    bool otherNumberSpoken = false;
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        const auto value = valueOf(tokens[index]);
        if (!value)
            continue;
        bool namesFiles = false;
        // A number counts files when a file word, kind or extension follows within four words. In
        // "last two recent pdf files" the number is followed by "pdf" two words later, so 2
        // becomes a candidate.
        for (qsizetype next = index + 1; next < tokens.size() && next <= index + 4; ++next) {
            const QString& word = tokens[next];
            if (word == "files"_L1 || word == "file"_L1 || t.typeWords.contains(word) ||
                t.extensionTokens.contains(word))
                namesFiles = true;
        }
        if (namesFiles)
            candidates.push_back(*value);
        else if (*value != 1)
            otherNumberSpoken = true;
    }
    const auto hasToken = [&](QLatin1StringView word) { return tokens.contains(QString(word)); };
    if (hasToken("couple"_L1) || hasToken("couples"_L1))
        candidates.push_back(2);
    if (hasToken("all"_L1) || hasToken("every"_L1) || hasToken("few"_L1))
        return std::nullopt;
    if (!candidates.empty()) {
        // "The last twenty one files" gives the candidates 20 and 1, which differ, so it is
        // refused and not read as either number. The same number spoken twice is accepted.
        if (std::any_of(
                candidates.begin(), candidates.end(), [&](qint64 value) { return value != candidates.front(); }))
            return std::nullopt;
        return candidates.front();
    }
    // A number that counts nothing would otherwise be dropped and the request read as one file.
    if (otherNumberSpoken)
        return std::nullopt;
    const auto singularKind = [&](const QString& token) {
        return t.extensionSet.contains(token) || t.typeWords.contains(token);
    };
    const bool namesSingularKind = std::any_of(tokens.begin(), tokens.end(), singularKind);
    // "The latest files" leaves the number open and is refused, but "the latest pdf files" names a
    // kind and is read as one file.
    if (hasToken("files"_L1))
        return namesSingularKind ? std::optional<qint64>(1) : std::nullopt;
    // The "file" in "file dump" is enough here, so "add the latest from my downloads to my file
    // dump" asks for one file.
    if (hasToken("file"_L1) || namesSingularKind)
        return 1;
    return std::nullopt;
}

// Gives the one kind the words name, any kind when they name none, and nothing when they name two.
// Callers must keep the last two cases apart: an empty result is a refusal, not a request for any
// kind.
std::optional<FileWorkflowFileType> parseFileType(const Words& tokens, FileWorkflowSourceFolder source)
{
    const Tables& t = tables();
    // Marks the words that name the source folder so that they are not read as a kind. Without the
    // marks, "docs" would lose its "s" below and become the extension "doc", and "documents" would
    // add the document category.
    std::vector<bool> marked(size_t(tokens.size()), false);
    for (const Words& alias : aliasesOf(source)) {
        const qsizetype at = wordSequenceIndex(tokens, alias);
        for (qsizetype index = at; at >= 0 && index < at + alias.size(); ++index)
            marked[size_t(index)] = true;
    }
    std::vector<FileWorkflowFileType> candidates;
    // Equal candidates are kept once, so "pdf" and "pdfs" in the same request still make one type.
    const auto addCandidate = [&](const FileWorkflowFileType& type) {
        if (std::find(candidates.begin(), candidates.end(), type) == candidates.end())
            candidates.push_back(type);
    };
    for (const auto& [category, words] : t.categoryWords) {
        for (qsizetype index = 0; index < tokens.size(); ++index) {
            if (!marked[size_t(index)] && words.contains(tokens[index])) {
                addCandidate(FileWorkflowFileType::category(category));
                break;
            }
        }
    }
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        if (marked[size_t(index)])
            continue;
        QString token = tokens[index];
        // Turns "pdfs" into "pdf" but leaves "pages" and "xls" whole, since they are extensions
        // that end in "s" themselves.
        if (token.endsWith(u's') && !t.extensionSet.contains(token))
            token.chop(1);
        if (t.extensionSet.contains(token))
            addCandidate(FileWorkflowFileType::fileExtension(token));
    }
    // A category and an extension count as two types even when they overlap: "jpg images" gives
    // the image category and the extension "jpg" and is refused.
    if (candidates.size() > 1)
        return std::nullopt;
    return candidates.empty() ? FileWorkflowFileType::any() : candidates.front();
}

// Every token after the first `at`, past `skip` tokens, is a courtesy word.
bool onlyCourtesyAfter(const Words& tokens, qsizetype from)
{
    for (qsizetype index = from; index < tokens.size(); ++index) {
        if (!tables().courtesyWords.contains(tokens[index]))
            return false;
    }
    return true;
}

// The file dump must be the last thing named. "To my file dump please" passes, while "to my file
// dump and open it" is refused, because the words after the destination would otherwise be
// ignored.
bool destinationEndsRequest(const Words& tokens, const QString& text)
{
    const qsizetype dump = wordSequenceIndex(tokens, {u"file"_s, u"dump"_s});
    if (dump >= 0)
        return onlyCourtesyAfter(tokens, dump + 2);
    if (!text.contains("filedump"_L1))
        return false;
    const qsizetype single = tokens.indexOf(u"filedump"_s);
    return single < 0 || onlyCourtesyAfter(tokens, single + 1);
}

// "Open" is accepted only as a lead-in to the source folder, as in "open my downloads folder and
// add the last two files to my file dump". Text without "open" passes at once.
bool openComesFirst(const Words& tokens, FileWorkflowSourceFolder source)
{
    const qsizetype opens = tokens.count(u"open"_s);
    if (opens == 0)
        return true;
    if (opens > 1)
        return false;
    const qsizetype open = tokens.indexOf(u"open"_s);
    qsizetype alias = -1;
    // Several aliases can match the same words, such as "downloads" and "downloads folder", so the
    // earliest position is kept.
    for (const Words& phrase : aliasesOf(source)) {
        const qsizetype at = wordSequenceIndex(tokens, phrase);
        if (at >= 0 && (alias < 0 || at < alias))
            alias = at;
    }
    if (alias < 0 || alias <= open)
        return false;
    const qsizetype dump = wordSequenceIndex(tokens, {u"file"_s, u"dump"_s});
    if (dump >= 0 && dump < alias)
        return false;
    // Only "my", "the" and "folder" may stand in between. "Open the last file from Downloads"
    // stops at "last", since there "open" is aimed at the file.
    for (qsizetype index = open + 1; index < alias; ++index) {
        if (!tables().openConnectors.contains(tokens[index]))
            return false;
    }
    return true;
}

} // namespace

std::optional<FileWorkflowRequest> parse(QStringView transcript)
{
    const auto text = normalizedText(transcript);
    if (!text || characterCount(*text) > longestText)
        return std::nullopt;
    const Words tokens = letterDigitWords(*text);
    if (tokens.isEmpty() || containsNegation(*text) || containsUnsupportedAction(tokens) ||
        containsUnsupportedVocabulary(tokens))
        return std::nullopt;
    std::optional<FileWorkflowSourceFolder> source;
    for (const auto& [folder, aliases] : tables().sourceAliases) {
        if (!mentions(tokens, folder))
            continue;
        // Two folders are refused, not ranked. As "documents" is a folder name too, "the last two
        // documents from Downloads" ends here, while "the last document from Downloads" does not.
        if (source)
            return std::nullopt;
        source = folder;
    }
    if (!source || !destinationEndsRequest(tokens, *text))
        return std::nullopt;
    if (std::none_of(
            tokens.begin(), tokens.end(), [](const QString& token) { return tables().actionVerbs.contains(token); }))
        return std::nullopt;
    if (hasUnsupportedFileType(tokens, *source) || !openComesFirst(tokens, *source))
        return std::nullopt;
    // The request always means the newest files, so the text has to say so; "add two files from
    // Downloads" leaves the choice open and is refused.
    if (std::none_of(
            tokens.begin(), tokens.end(), [](const QString& token) { return tables().recencyWords.contains(token); }))
        return std::nullopt;
    const auto count = parseCount(tokens);
    // The range is checked on the 64-bit value, before it is narrowed to int for the request.
    if (!count || *count < 1 || *count > FileWorkflowRequest::maximumCount)
        return std::nullopt;
    const auto fileType = parseFileType(tokens, *source);
    if (!fileType)
        return std::nullopt;
    FileWorkflowRequest request{.source = *source, .count = int(*count), .fileType = *fileType};
    // The request's own rules have the last word, and a violation becomes an ordinary refusal, so
    // this error does not reach the caller.
    try {
        request.validate();
    } catch (const FileWorkflowError&) {
        return std::nullopt;
    }
    return request;
}

// Asks only for a folder, a kind word and a gathering verb, in any order. "Grab the pdfs from
// Downloads" passes although parse() refuses "grab". Negations, counts and the destination are not
// looked at, so a true result says what the text is about, not that it can be carried out.
bool requiresFileWorkflow(QStringView transcript)
{
    const auto text = normalizedText(transcript);
    if (!text)
        return false;
    const Words tokens = letterDigitWords(*text);
    const Tables& t = tables();
    const bool namesFolder = std::any_of(t.sourceAliases.begin(), t.sourceAliases.end(),
        [&](const auto& entry) { return mentions(tokens, entry.first); });
    const bool namesKind = std::any_of(tokens.begin(), tokens.end(),
        [&](const QString& token) { return t.requestKindWords.contains(token) || t.extensionTokens.contains(token); });
    const bool gathers = std::any_of(
        tokens.begin(), tokens.end(), [&](const QString& token) { return t.gatheringVerbs.contains(token); });
    return namesFolder && namesKind && gathers;
}

} // namespace zindle::FileCommandWorkflow
