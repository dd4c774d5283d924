/*
 * Builds three small OpenVINO graphs by hand, writes them with metadata, vocabulary and embedding
 * table into a temporary folder, and renders scripted words into samples those graphs can score.
 * Loudness carries a word through: samples become a peak per hop, then a peak per encoder frame,
 * then token scores. Graphs and files have to agree on the geometry in meta(), and audio() and the
 * decode step on level(). The constructor does all the writing.
 */
#include "ScriptedModel.h"

#include "Inference/HalfFloat.h"

#include "Support/Json/Json.h"

#include <QDir>
#include <QJsonArray>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

#include <cmath>

namespace kvt::testing {

namespace {

namespace ops = ov::opset13;
using Node = ov::Output<ov::Node>;

constexpr std::int64_t lanesOfWidth = 4; // decode width

std::shared_ptr<ops::Parameter> input(const char* name, ov::Shape shape)
{
    auto node = std::make_shared<ops::Parameter>(ov::element::f16, ov::PartialShape(shape));
    node->output(0).set_names({name});
    return node;
}

// The graphs compute in f32 but take and give f16. The name goes on the Convert's output, the
// tensor that the Result exposes.
std::shared_ptr<ops::Result> output(const char* name, Node value)
{
    Node half = std::make_shared<ops::Convert>(value, ov::element::f16);
    half.set_names({name});
    return std::make_shared<ops::Result>(half);
}

Node f32(Node value)
{
    return std::make_shared<ops::Convert>(value, ov::element::f32);
}

Node constant(ov::Shape shape, std::vector<float> values)
{
    return ops::Constant::create(ov::element::f32, shape, values);
}

Node scalar(float value)
{
    return constant({}, {value});
}

Node indices(std::vector<std::int64_t> values)
{
    return ops::Constant::create(ov::element::i64, {values.size()}, values);
}

Node square(Node value)
{
    return std::make_shared<ops::Multiply>(value, value);
}

// exp(-sharpness × value²): 1 where value is 0, nothing elsewhere.
Node spike(Node value, float sharpness)
{
    return std::make_shared<ops::Exp>(std::make_shared<ops::Multiply>(square(value), scalar(-sharpness)));
}

// The last argument turns off compression to half floats, which would round constants such as the
// level 0.1.
void save(const QString& folder, const QString& name, std::shared_ptr<ov::Model> model)
{
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(path);
    ov::save_model(model, (path + QStringLiteral("/model.xml")).toStdString(), false);
}

std::shared_ptr<ov::Model> melModel(const Configuration& c)
{
    auto rows = input("audio_rows", {1, std::size_t(c.hopLength), 1, std::size_t(c.nRows)});
    auto mask = input("mel_mask", {1, 1, 1, std::size_t(c.validFrames)});
    // Axis 1 holds the 160 samples of a hop. Abs comes before the maximum because bursts swing
    // both ways.
    Node loudest = std::make_shared<ops::ReduceMax>(std::make_shared<ops::Abs>(f32(rows)), indices({1}), true);
    Node valid =
        std::make_shared<ops::Slice>(loudest, indices({0}), indices({c.validFrames}), indices({1}), indices({3}));
    Node mel = std::make_shared<ops::Multiply>(valid, f32(mask));
    return std::make_shared<ov::Model>(ov::ResultVector{output("mel", mel)}, ov::ParameterVector{rows, mask});
}

std::shared_ptr<ov::Model> encoderModel(const Configuration& c)
{
    auto mel = input("mel", {1, 1, 1, std::size_t(c.validFrames)});
    auto keyBias = input("key_bias", {1, std::size_t(c.encFrames), 1, 1});
    auto padMask = input("pad_mask", {1, 1, 1, std::size_t(c.encFrames)});
    // 51 frames of 8 make 408, so 401 mel frames get 7 zeros at the end; without them the reshape
    // would not fit.
    const std::int64_t padded = c.encFrames * 8;
    Node widened = std::make_shared<ops::Pad>(f32(mel), indices({0, 0, 0, 0}),
        indices({0, 0, 0, padded - c.validFrames}), scalar(0), ov::op::PadMode::CONSTANT);
    Node grouped = std::make_shared<ops::Reshape>(widened, indices({1, 1, c.encFrames, 8}), false);
    Node loudest = std::make_shared<ops::ReduceMax>(grouped, indices({3}), false);
    Node frames = std::make_shared<ops::Reshape>(loudest, indices({1, 1, 1, c.encFrames}), false);
    Node bias = std::make_shared<ops::Reshape>(f32(keyBias), indices({1, 1, 1, c.encFrames}), false);
    // A key bias of -1 or lower zeroes its frame, which the decode step then reads as silence.
    Node valid = f32(std::make_shared<ops::Greater>(bias, scalar(-1)));
    Node projection = std::make_shared<ops::Multiply>(std::make_shared<ops::Multiply>(frames, valid), f32(padMask));
    return std::make_shared<ov::Model>(
        ov::ResultVector{output("enc_proj", projection)}, ov::ParameterVector{mel, keyBias, padMask});
}

// The logits have the shape {lanes, 14, 1, 4}. Axis 1 follows meta(): tokens 0 to 7, the blank at
// 8, then the five durations.
std::shared_ptr<ov::Model> decoderModel(const Configuration& c, int lanes)
{
    const auto l = std::size_t(lanes);
    const auto w = std::size_t(c.decodeWidth);
    auto embed = input("embed", {l, 1, 1, 1});
    auto hIn = input("h_in", {l, 1, 1, 1});
    auto cIn = input("c_in", {l, 1, 1, 1});
    auto encStep = input("enc_step", {l, 1, 1, w});
    Node x = f32(encStep);
    Node last = f32(embed);
    std::vector<float> levels;
    std::vector<float> classes;
    for (int token = 0; token < ScriptedModel::words; ++token) {
        levels.push_back(ScriptedModel::level(token));
        classes.push_back(float(token));
    }
    Node distance = std::make_shared<ops::Subtract>(x, constant({1, 8, 1, 1}, levels));
    // A frame at 0.3 scores about 0 for token 2, -4 for its neighbours at 0.2 and 0.4, and -36 for
    // a plain blank.
    Node tokenScores = std::make_shared<ops::Multiply>(square(distance), scalar(-400));
    // Near 1 only where the lane's last token and the frame's level belong to the same class. One
    // class off gives exp(-50) and one level off exp(-400), while half-float rounding of a level
    // costs less than one percent.
    Node sameAsLast = std::make_shared<ops::Multiply>(
        spike(std::make_shared<ops::Subtract>(last, constant({1, 8, 1, 1}, classes)), 50), spike(distance, 40000));
    Node repeated = std::make_shared<ops::ReduceSum>(sameAsLast, indices({1}), true);
    // In silence the blank scores 0 and the nearest word -4. The 1000 lifts the blank over a word
    // just emitted: at 0.1 after token 0 it gets about 996 against 0.
    Node blank = std::make_shared<ops::Add>(std::make_shared<ops::Multiply>(square(x), scalar(-400)),
        std::make_shared<ops::Multiply>(repeated, scalar(1000)));
    Node silence = spike(x, 40000);
    // Duration 1 leads in a sounding frame; in silence duration 2 gets 3 and wins. A burst of 0.24
    // s is three frames of 0.08 s long, so a step of two cannot jump over it.
    Node durations = std::make_shared<ops::Add>(constant({1, 5, 1, 1}, {0, 1, 0, 0, 0}),
        std::make_shared<ops::Multiply>(silence, constant({1, 5, 1, 1}, {0, 0, 3, 0, 0})));
    Node logits = std::make_shared<ops::Concat>(ov::OutputVector{tokenScores, blank, durations}, 1);
    Node hOut = std::make_shared<ops::Add>(f32(hIn), last);
    Node cOut = std::make_shared<ops::Add>(f32(cIn), scalar(0));
    return std::make_shared<ov::Model>(
        ov::ResultVector{output("logits", logits), output("h_out", hOut), output("c_out", cOut)},
        ov::ParameterVector{embed, hIn, cIn, encStep});
}

} // namespace

Configuration ScriptedModel::configuration()
{
    return Configuration::decode(zindle::writeJson(meta()));
}

QJsonObject ScriptedModel::meta()
{
    // The sizes depend on each other: 64000 / 160 + 1 = 401 valid frames, 401 / 8 rounded up = 51
    // encoder frames, and 404 rows of 160 cover 64512 samples.
    return {{QStringLiteral("sample_rate"), 16000}, {QStringLiteral("hop_length"), 160},
        {QStringLiteral("n_samples"), 64000}, {QStringLiteral("n_rows"), 404}, {QStringLiteral("n_mels"), 1},
        {QStringLiteral("n_fft"), 512}, {QStringLiteral("preemph"), 0.97}, {QStringLiteral("n_padded_samples"), 64512},
        {QStringLiteral("valid_frames"), 401}, {QStringLiteral("enc_frames"), 51}, {QStringLiteral("joint_hidden"), 1},
        {QStringLiteral("pred_hidden"), 1}, {QStringLiteral("pred_layers"), 1}, {QStringLiteral("vocab_size"), 8},
        {QStringLiteral("blank_idx"), 8}, {QStringLiteral("durations"), QJsonArray{0, 1, 2, 3, 4}},
        {QStringLiteral("decode_width"), qint64(lanesOfWidth)}};
}

ScriptedModel::ScriptedModel(int lanes, std::function<void(QJsonObject&)> editMeta)
    : folder_(QStringLiteral("quomi-model-")), path_(folder_.path())
{
    // The graphs use the unedited metadata, so editMeta changes meta.json alone and can make it
    // disagree with them.
    const Configuration c = configuration();
    QJsonObject metadata = meta();
    if (editMeta)
        editMeta(metadata);
    zindle::writeFileAtomically(filePath(QStringLiteral("meta.json")), zindle::writeJson(metadata));
    QJsonArray vocabulary;
    for (int token = 0; token < words; ++token)
        vocabulary.append(QString(QChar(0x2581)) + text(token));
    zindle::writeFileAtomically(filePath(QStringLiteral("vocab.json")), zindle::writeJson(vocabulary));
    QByteArray embedding;
    // Nine rows of one half float, the last for the blank. Whole numbers this small are exact in
    // f16, and row 8 equals no word's class.
    for (int row = 0; row <= words; ++row) {
        const Half value = halfFromFloat(float(row));
        embedding.append(reinterpret_cast<const char*>(&value), 2);
    }
    zindle::writeFileAtomically(filePath(QStringLiteral("embedding.f16")), embedding);
    save(path_, QuomiModel::mel, melModel(c));
    save(path_, QuomiModel::encoder, encoderModel(c));
    save(path_, QuomiModel::decodeStep, decoderModel(c, lanes));
}

// Cycling keeps neighbouring tokens different; a repeat would be scored as a blank. By default
// word 8 is token 0 again, at 0.3 + 0.6 × 8 = 5.1 s.
std::vector<ScriptedWord> ScriptedModel::script(int count, double spacing, double lead)
{
    std::vector<ScriptedWord> script;
    for (int i = 0; i < count; ++i)
        script.push_back({i % words, lead + spacing * i});
    return script;
}

Samples ScriptedModel::audio(const std::vector<ScriptedWord>& words, double seconds)
{
    Samples samples(std::size_t(seconds * 16000), 0.0f);
    for (const ScriptedWord& word : words) {
        const auto first = std::size_t(word.start * 16000);
        // A burst that runs past the end is cut, and one that starts beyond it writes nothing.
        // Starts must not be negative, as they become unsigned.
        const auto last = std::min(samples.size(), first + std::size_t(burstSeconds * 16000));
        // The sign flips but the absolute value stays at the level, so a hop that catches part of
        // a burst still peaks at it.
        for (std::size_t i = first; i < last; ++i)
            samples[i] = (i % 2 ? -1.0f : 1.0f) * level(word.token);
    }
    return samples;
}

QString ScriptedModel::transcript(const std::vector<ScriptedWord>& words)
{
    QStringList texts;
    for (const ScriptedWord& word : words)
        texts.append(text(word.token));
    return texts.join(u' ');
}

} // namespace kvt::testing
