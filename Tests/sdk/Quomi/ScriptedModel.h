#pragma once
// A small model folder that the recogniser loads like the real one: three graphs that really read their inputs.
// Each word of the scripted audio is a burst of one loudness; the mel graph takes the loudest sample of each hop,
// the encoder the loudest of each eight mel frames, and the decode step scores the word whose loudness the frame
// has, or a blank when that word is the lane's last token (it reads the "embed" row, which holds the token number).
// Silence is skipped two frames at a time. So a word lost or doubled at a window seam shows in the transcript.

#include "AudioIO/Resample.h"
#include "Quomi/Configuration.h"

#include "Support/Files/Files.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>

namespace kvt::testing {

struct ScriptedWord
{
    int token; // 0 to 7
    double start; // seconds
};

class ScriptedModel
{
public:
    static constexpr int words = 8;
    static constexpr double burstSeconds = 0.24;

    // A folder with `lanes` decode lanes; `editMeta` may change "meta.json" before it is written.
    explicit ScriptedModel(int lanes = 4, std::function<void(QJsonObject&)> editMeta = {});

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    static Configuration configuration();
    static QJsonObject meta();
    static float level(int token) { return 0.1f * float(token + 1); }
    static QString text(int token) { return QStringLiteral("w%1").arg(token); }

    // `count` words, tokens cycling 0 to 7, one every `spacing` seconds after `lead` seconds of silence.
    static std::vector<ScriptedWord> script(int count, double spacing = 0.6, double lead = 0.3);
    static Samples audio(const std::vector<ScriptedWord>& words, double seconds);
    static QString transcript(const std::vector<ScriptedWord>& words);

private:
    zindle::TemporaryFolder folder_;
    QString path_;
};

} // namespace kvt::testing
