/*
 * Loads a model folder in dependency order: the metadata is decoded and validated first, because
 * the sizes of the vocabulary and the embedding table are checked against it. The three models
 * follow, and the decode step's own input shape then supplies the lane count. Every size computed
 * here goes through checkedProduct, which Buffer also uses before it allocates. The first problem
 * ends the load with an exception, so a caller never gets partly filled Assets.
 */
#include "Quomi/Assets.h"

#include "Quomi/QuomiError.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QFileInfo>

namespace kvt {

namespace {

// A tensor beyond this many elements is not a model geometry but a typing error in "meta.json".
constexpr std::int64_t largestTensor = std::int64_t(1) << 32;

QuomiError invalidGeometry()
{
    return QuomiError::invalidModel(QStringLiteral("model metadata has invalid geometry"));
}

std::shared_ptr<const RuntimeSession> loadModel(const QString& directory, const QString& name, ComputeUnits units)
{
    const QString path = QDir(directory).filePath(name);
    // Checked beforehand so that the error names the missing model and its folder.
    if (!QFileInfo::exists(path))
        throw QuomiError::invalidModel(QStringLiteral("missing %1 in %2").arg(name, directory));
    return std::make_shared<const RuntimeSession>(path, units);
}

} // namespace

std::int64_t checkedProduct(std::initializer_list<std::int64_t> sizes)
{
    std::int64_t product = 1;
    // The tests run left to right: the multiplication happens only for a size that is not
    // negative, and the limit is compared only when it did not overflow. The limit holds after
    // each step, not just at the end. Exactly 2^32 passes, and a size of 0 gives 0.
    for (std::int64_t size : sizes)
        if (size < 0 || __builtin_mul_overflow(product, size, &product) || product > largestTensor)
            throw invalidGeometry();
    return product;
}

Assets Assets::load(const QString& directory, ComputeUnits computeUnits)
{
    const QDir folder(directory);
    Assets assets;
    assets.configuration = Configuration::decode(zindle::readWholeFile(folder.filePath(QStringLiteral("meta.json"))));
    const Configuration& c = assets.configuration;
    c.validate();

    assets.vocabulary = zindle::jsonStrings(
        zindle::parseJsonArray(zindle::readWholeFile(folder.filePath(QStringLiteral("vocab.json")))));
    // A longer vocabulary is accepted; only one too short for the model's class numbers is
    // refused.
    if (assets.vocabulary.size() < c.vocabSize)
        throw QuomiError::invalidModel(QStringLiteral("vocabulary is smaller than the model's vocab size"));

    // Read, not mapped, as the networks' weights are: a mapped table cut short later would end the program.
    QFile file(folder.filePath(QStringLiteral("embedding.f16")));
    if (!file.open(QIODevice::ReadOnly))
        throw zindle::FileFailure(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    checkedProduct({c.vocabSize}); // so that the count of classes below cannot overflow
    // The 2 is the bytes of one half float, so this counts bytes, and the limit applies to bytes
    // too. With vocabSize 1000 and predHidden 640 it is 1001 * 640 * 2 = 1281280 bytes, or 640640
    // elements.
    const std::int64_t expected = checkedProduct({c.vocabSize + 1, c.predHidden, 2});
    // The exact size is required before memory is reserved, so a truncated or mismatched table is
    // reported by its size.
    if (file.size() != expected)
        throw QuomiError::invalidModel(
            QStringLiteral("embedding.f16 has %1 bytes, expected %2").arg(file.size()).arg(expected));
    assets.embedding_.resize(std::size_t(expected / 2));
    // The file may still shrink after the size check, so a short read counts as a failure too.
    if (file.read(reinterpret_cast<char*>(assets.embedding_.data()), expected) != expected)
        throw zindle::FileFailure(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));

    assets.mel = loadModel(directory, QuomiModel::mel, computeUnits);
    assets.encoder = loadModel(directory, QuomiModel::encoder, computeUnits);
    assets.decodeStep = loadModel(directory, QuomiModel::decodeStep, computeUnits);
    const std::optional<Tensor::Shape> embed = assets.decodeStep->inputShape(QStringLiteral("embed"));
    if (!embed)
        throw QuomiError::invalidModel(QStringLiteral("decode step is missing its embed input"));
    // The first dimension of "embed" is taken as the number of lanes, so it has to exist and be at
    // least 1.
    if (embed->empty() || embed->front() < 1)
        throw QuomiError::invalidModel(QStringLiteral("decode step declares no lanes"));
    assets.decodeLanes = embed->front();
    return assets;
}

Buffer::Buffer(Tensor::Shape shape) : shape_(std::move(shape))
{
    // Multiplied one dimension at a time, so that each step is checked: {2, 3, 4} runs through 2,
    // 6 and 24. An empty shape gives one element.
    std::int64_t count = 1;
    for (std::int64_t dimension : shape_)
        count = checkedProduct({count, dimension});
    data_.assign(std::size_t(count), Half(0));
}

void Buffer::fill(float value)
{
    std::fill(data_.begin(), data_.end(), halfFromFloat(value));
}

} // namespace kvt
