/*
 * Turns tokenizer.json into two tables indexed by token id, each token's raw bytes and whether it
 * is special, and picks out the ids that steer decoding. The constructor does all the parsing and
 * throws on a file it cannot use; afterwards isSpecial() and text() read the tables, and text()
 * relies on isSpecial() to keep its indexes in range.
 */
#include "Networks/Whisper/WhisperTokenizer.h"

#include "Support/Async/Failure.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cctype>

namespace zindle {

namespace {

[[noreturn]] void fail()
{
    throw Failure(QStringLiteral("The speech model could not be loaded."));
}

// Byte-level vocabularies spell each byte as one printable character: the printable Latin-1 bytes as themselves,
// the others as the characters from U+0100 on, in byte order.
std::array<int, 512> byteOfCharacter()
{
    std::array<int, 512> bytes;
    bytes.fill(-1);
    int next = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const bool printable = (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xAC) || byte >= 0xAE;
        // The 68 bytes outside the printable ranges take 256 to 323 in turn: bytes 0x00 to 0x1F
        // take 256 to 287, so the space, 0x20, is spelled U+0120. Entries no byte claims stay -1.
        bytes[std::size_t(printable ? byte : 256 + next++)] = byte;
    }
    return bytes;
}

std::string bytesOfPiece(const QString& piece, const std::array<int, 512>& byteOf)
{
    std::string bytes;
    for (const QChar character : piece) {
        const int code = character.unicode();
        if (code >= int(byteOf.size()) || byteOf[std::size_t(code)] < 0)
            fail();
        bytes.push_back(char(byteOf[std::size_t(code)]));
    }
    return bytes;
}

} // namespace

WhisperTokenizer::WhisperTokenizer(const QString& tokenizerJsonPath)
{
    QFile file(tokenizerJsonPath);
    if (!file.open(QIODevice::ReadOnly))
        fail();
    // A file that is not JSON gives an empty object here, and so fails at the type check below.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject model = root.value(QLatin1String("model")).toObject();
    if (model.value(QLatin1String("type")).toString() != QLatin1String("BPE"))
        fail();

    const auto byteOf = byteOfCharacter();
    const QJsonObject vocabulary = model.value(QLatin1String("vocab")).toObject();
    const QJsonArray added = root.value(QLatin1String("added_tokens")).toArray();
    // The tables reach to the highest id in either list, since added tokens may lie beyond the
    // vocabulary. An id that neither list uses keeps an empty piece.
    int size = 0;
    for (auto it = vocabulary.begin(); it != vocabulary.end(); ++it)
        size = std::max(size, it.value().toInt(-1) + 1);
    for (const auto& token : added)
        size = std::max(size, token.toObject().value(QLatin1String("id")).toInt(-1) + 1);
    pieces_.resize(std::size_t(size));
    special_.assign(std::size_t(size), false);
    for (auto it = vocabulary.begin(); it != vocabulary.end(); ++it) {
        const int id = it.value().toInt(-1);
        if (id < 0)
            fail();
        pieces_[std::size_t(id)] = bytesOfPiece(it.key(), byteOf);
    }

    // Added tokens are stored as plain UTF-8, not through the byte spelling, and replace a
    // vocabulary piece with the same id.
    for (const auto& value : added) {
        const QJsonObject token = value.toObject();
        const int id = token.value(QLatin1String("id")).toInt(-1);
        const QString content = token.value(QLatin1String("content")).toString();
        if (id < 0)
            fail();
        pieces_[std::size_t(id)] = content.toStdString();
        special_[std::size_t(id)] = token.value(QLatin1String("special")).toBool();
        if (content == QLatin1String("<|endoftext|>"))
            endOfText_ = id;
        else if (content == QLatin1String("<|startoftranscript|>"))
            startOfTranscript_ = id;
        else if (content == QLatin1String("<|en|>"))
            english_ = id;
        else if (content == QLatin1String("<|transcribe|>"))
            transcribe_ = id;
        else if (content == QLatin1String("<|notimestamps|>"))
            noTimestamps_ = id;
        else if (content == QLatin1String("<|nospeech|>") || content == QLatin1String("<|nocaptions|>"))
            noSpeech_ = id;
    }
    // Timestamp tokens steer decoding too, whether or not the file marks them special.
    for (std::size_t id = 0; id < pieces_.size(); ++id) {
        const std::string& piece = pieces_[id];
        // A digit after the bar tells "<|0.00|>" from names such as "<|en|>"; the length check
        // comes first so that index 2 exists.
        if (piece.size() > 4 && piece.starts_with("<|") && piece.ends_with("|>") && std::isdigit(piece[2]))
            special_[id] = true;
    }
    // An English-only model has no language or task tokens: its prompt is the start token alone.
    if (endOfText_ < 0 || startOfTranscript_ < 0 || noTimestamps_ < 0)
        fail();
}

bool WhisperTokenizer::isSpecial(int token) const
{
    // Ids outside the table count as special, including the -1 of a token the file lacks, so
    // text() skips them instead of indexing with them.
    return token < 0 || token >= int(special_.size()) || special_[std::size_t(token)];
}

QString WhisperTokenizer::text(std::span<const int> tokens) const
{
    std::string bytes;
    for (const int token : tokens) {
        if (!isSpecial(token))
            bytes += pieces_[std::size_t(token)];
    }
    // Decoded as UTF-8 after all pieces are joined, because one character may be split between
    // tokens: "é" is the bytes C3 A9, and either alone is invalid.
    return QString::fromStdString(bytes);
}

} // namespace zindle
