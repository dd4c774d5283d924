#pragma once
// Configuration: the model's geometry from "meta.json", and QuomiModel: what a complete model folder holds. Every
// stage sizes its buffers and loops from a Configuration that validate() has passed. Any thread.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kvt {

struct Configuration
{
    std::int64_t sampleRate = 0;
    std::int64_t hopLength = 0;
    std::int64_t nSamples = 0;
    std::int64_t nRows = 0;
    std::int64_t nMels = 0;
    std::int64_t nFFT = 0;
    float preemph = 0;
    std::int64_t nPaddedSamples = 0;
    std::int64_t validFrames = 0;
    std::int64_t encFrames = 0;
    std::int64_t jointHidden = 0;
    std::int64_t predHidden = 0;
    std::int64_t predLayers = 0;
    std::int64_t vocabSize = 0;
    std::int64_t blankIdx = 0;
    std::vector<std::int64_t> durations;
    std::int64_t decodeWidth = 0;

    // The 17 keys of "meta.json", each required; other keys are ignored. Integers are read exactly, to the whole
    // 64-bit range, and a fraction or exponent is refused. Throws zindle::JsonFailure.
    static Configuration decode(QByteArrayView json);
    // Throws QuomiError::invalidModel at the first rule broken.
    void validate() const;

    bool operator==(const Configuration&) const = default;
};

// The model declaration: repository, revision and the folder's entries (a trailing "/" marks a folder). Here each
// compiled model is a "NAME.openvino/" folder.
namespace QuomiModel {
inline const QString id = QStringLiteral("quomi");
inline const QString product = QStringLiteral("Quomi");
inline const QString revision = QStringLiteral("v0.1.0");
inline const QString sdkVersion = QStringLiteral("3.1.0");
inline const QString summary =
    QStringLiteral("On-device speech recognition: transcripts with word-level timestamps, 25 languages.");
inline const QString repo = QStringLiteral("kelvatra-labs/") + id;
inline const QString mel = QStringLiteral("mel.openvino");
inline const QString encoder = QStringLiteral("encoder.openvino");
inline const QString decodeStep = QStringLiteral("decoder.openvino");
inline const QString artifact = encoder;
// In this order, which is also the order in which a folder is checked.
QStringList files();
// The first entry that `folder` lacks; nothing for a complete folder.
std::optional<QString> firstMissingEntry(const QString& folder);
} // namespace QuomiModel

} // namespace kvt
