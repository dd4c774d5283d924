/*
 * Reads the model's metadata and names the entries a model folder must have. Decoding takes two
 * passes over the same bytes: QJsonDocument decides whether the text is valid JSON, then
 * RawMembers cuts it into raw values that are converted one by one, integers without passing
 * through a double. Decoding checks only presence and type; the ranges are left to validate(),
 * which has to run before the numbers are used as sizes.
 */
#include "Quomi/Configuration.h"

#include "Quomi/QuomiError.h"

#include "Support/Json/Json.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <map>
#include <optional>

namespace kvt {

namespace {

using zindle::JsonFailure;

// The members of a JSON object that QJsonDocument has already accepted, each as its raw text. QJsonDocument alone
// would read every number as a double and lose 64-bit integers above 2^53.
class RawMembers
{
public:
    // The stored values are views into the caller's bytes, so those bytes must outlive this object
    // and whatever required() or elements() returns.
    explicit RawMembers(QByteArrayView text) : text_(text)
    {
        skipSpace();
        expect('{');
        skipSpace();
        if (peek() == '}')
            return;
        while (true) {
            skipSpace();
            const QString key = decodeString(rawValue());
            skipSpace();
            expect(':');
            skipSpace();
            // When a key occurs twice, the later value replaces the earlier one.
            members_[key] = rawValue();
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            expect('}');
            return;
        }
    }

    QByteArrayView required(const char* key) const
    {
        const auto found = members_.find(QString::fromLatin1(key));
        if (found == members_.end())
            throw JsonFailure(QStringLiteral("meta.json lacks the key \"%1\".").arg(QLatin1StringView(key)));
        return found->second;
    }

    // The raw elements of an array value.
    static std::vector<QByteArrayView> elements(QByteArrayView array)
    {
        // Borrows the scanner for an array: "[0, 1, 2]" gives the views "0", "1" and "2", and "[]"
        // gives none. The views point into the array's text, not into the scanner, so they survive
        // it.
        RawMembers scanner(array, 0);
        std::vector<QByteArrayView> items;
        scanner.expect('[');
        scanner.skipSpace();
        if (scanner.peek() == ']')
            return items;
        while (true) {
            scanner.skipSpace();
            items.push_back(scanner.rawValue());
            scanner.skipSpace();
            if (scanner.peek() == ',') {
                ++scanner.at_;
                continue;
            }
            scanner.expect(']');
            return items;
        }
    }

private:
    // The unused int only selects this constructor, which sets the text without scanning it as an
    // object.
    RawMembers(QByteArrayView text, int) : text_(text) {}

    // The end of the text reads as NUL, which matches none of the characters looked for, so
    // expect() throws there and skipSpace() stops.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void expect(char wanted)
    {
        if (peek() != wanted)
            throw JsonFailure(QStringLiteral("meta.json is not one JSON object."));
        ++at_;
    }
    void skipSpace()
    {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
            ++at_;
    }
    void skipString()
    {
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"')
            at_ += text_[at_] == '\\' ? 2 : 1;
        ++at_;
    }
    QByteArrayView rawValue()
    {
        const qsizetype start = at_;
        if (peek() == '"') {
            skipString();
        } else if (peek() == '{' || peek() == '[') {
            int depth = 0;
            do {
                // Strings are skipped whole, because a bracket inside one must not change the
                // depth: in {"a":"}"} only the last brace closes the object. The continue goes on
                // to the loop's condition, which holds, since a string here is at least one level
                // deep.
                if (peek() == '"') {
                    skipString();
                    continue;
                }
                // One counter serves both kinds of bracket, since QJsonDocument has already made
                // sure that they pair up.
                if (peek() == '{' || peek() == '[')
                    ++depth;
                else if (peek() == '}' || peek() == ']')
                    --depth;
                ++at_;
            } while (depth > 0 && at_ < text_.size());
        } else {
            // A number, true, false or null has no closing mark of its own; it ends before a
            // comma, a closing bracket or white space.
            while (at_ < text_.size() && !QByteArrayView(",}] \t\r\n").contains(text_[at_]))
                ++at_;
        }
        return text_.sliced(start, at_ - start);
    }
    static QString decodeString(QByteArrayView raw)
    {
        const QByteArray wrapped = "[" + raw.toByteArray() + "]";
        return QJsonDocument::fromJson(wrapped).array().at(0).toString();
    }

    QByteArrayView text_;
    qsizetype at_ = 0;
    std::map<QString, QByteArrayView> members_;
};

std::int64_t integerValue(QByteArrayView raw, const char* key)
{
    const bool numeric = !raw.isEmpty() && (raw[0] == '-' || (raw[0] >= '0' && raw[0] <= '9'));
    if (!numeric)
        throw JsonFailure(QStringLiteral("meta.json: \"%1\" is not a number.").arg(QLatin1StringView(key)));
    std::int64_t value = 0;
    // Parsed directly as 64 bits, so 9007199254740993, which is 2^53 + 1, stays exact. The whole
    // text must be consumed: "1.5" stops after the 1 and "1e3" likewise, and both are refused as
    // not an integer.
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (error == std::errc::result_out_of_range)
        throw JsonFailure(QStringLiteral("meta.json: \"%1\" does not fit 64 bits.").arg(QLatin1StringView(key)));
    if (error != std::errc() || end != raw.data() + raw.size())
        throw JsonFailure(QStringLiteral("meta.json: \"%1\" is not an integer.").arg(QLatin1StringView(key)));
    return value;
}

float floatValue(QByteArrayView raw, const char* key)
{
    double value = 0;
    // The first character is tested because from_chars would also accept words such as "inf" and
    // "nan".
    const bool numeric = !raw.isEmpty() && (raw[0] == '-' || (raw[0] >= '0' && raw[0] <= '9'));
    const auto [end, error] = numeric ? std::from_chars(raw.data(), raw.data() + raw.size(), value)
                                      : std::from_chars_result{raw.data(), std::errc::invalid_argument};
    if (error != std::errc() || end != raw.data() + raw.size())
        throw JsonFailure(QStringLiteral("meta.json: \"%1\" is not a number.").arg(QLatin1StringView(key)));
    return float(value);
}

} // namespace

Configuration Configuration::decode(QByteArrayView json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw JsonFailure(QStringLiteral("meta.json is not one JSON object: %1").arg(parseError.errorString()));
    // The scanner relies on the check above and looks at json itself, not at the parser's copy, so
    // its views stay valid until this function returns.
    const RawMembers members(json);
    const auto integer = [&](const char* key) { return integerValue(members.required(key), key); };
    Configuration c;
    c.sampleRate = integer("sample_rate");
    c.hopLength = integer("hop_length");
    c.nSamples = integer("n_samples");
    c.nRows = integer("n_rows");
    c.nMels = integer("n_mels");
    c.nFFT = integer("n_fft");
    c.preemph = floatValue(members.required("preemph"), "preemph");
    c.nPaddedSamples = integer("n_padded_samples");
    c.validFrames = integer("valid_frames");
    c.encFrames = integer("enc_frames");
    c.jointHidden = integer("joint_hidden");
    c.predHidden = integer("pred_hidden");
    c.predLayers = integer("pred_layers");
    c.vocabSize = integer("vocab_size");
    c.blankIdx = integer("blank_idx");
    const QByteArrayView durations = members.required("durations");
    // Tested here so that the error names the key; elements() would fail with a general message.
    if (!durations.startsWith('['))
        throw JsonFailure(QStringLiteral("meta.json: \"durations\" is not an array."));
    for (QByteArrayView element : RawMembers::elements(durations))
        c.durations.push_back(integerValue(element, "durations"));
    c.decodeWidth = integer("decode_width");
    return c;
}

void Configuration::validate() const
{
    for (std::int64_t size :
        {sampleRate, hopLength, nSamples, nRows, nMels, nFFT, encFrames, jointHidden, predHidden, predLayers})
        if (size < 1)
            throw QuomiError::invalidModel(QStringLiteral("model metadata has invalid geometry"));
    // blankIdx may equal vocabSize: with vocabSize 1000 it may be 0 to 1000, which are the 1001
    // rows that Assets::load expects in the embedding table.
    if (vocabSize < 1 || blankIdx < 0 || blankIdx > vocabSize || durations.empty())
        throw QuomiError::invalidModel(QStringLiteral("model metadata has an invalid vocabulary"));
    if (decodeWidth < 1 || nPaddedSamples < nSamples)
        throw QuomiError::invalidModel(QStringLiteral("model metadata has invalid decode geometry"));
}

QStringList QuomiModel::files()
{
    // A trailing "/" marks a folder, and firstMissingEntry() depends on that mark to choose its
    // test.
    return {encoder + u'/', mel + u'/', decodeStep + u'/', QStringLiteral("meta.json"), QStringLiteral("vocab.json"),
        QStringLiteral("embedding.f16")};
}

std::optional<QString> QuomiModel::firstMissingEntry(const QString& folder)
{
    for (const QString& entry : files()) {
        const bool isFolder = entry.endsWith(u'/');
        const QString name = isFolder ? entry.chopped(1) : entry;
        const QFileInfo info(QDir(folder).filePath(name));
        // The kind counts as well as the name: a plain file where a folder belongs is reported as
        // missing. What is inside an entry is not looked at.
        if (isFolder ? !info.isDir() : !info.isFile())
            return name;
    }
    return std::nullopt;
}

} // namespace kvt
