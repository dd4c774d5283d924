#include "Commands/Device/CommandLatency.h"

#include "Storage/SettingsFile.h"
#include "Support/Json/Json.h"

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

constexpr qint64 longestMs = 600000;

std::optional<qint64> notNegative(std::optional<qint64> value)
{
    if (value && *value < 0)
        return 0;
    return value;
}

template <class Enum>
Enum requiredCase(const JsonReader& reader, QLatin1StringView key)
{
    const auto value = fromRawValue<Enum>(reader.string(key));
    if (!value)
        throw JsonFailure(u"Unknown value of %1"_s.arg(key));
    return *value;
}

} // namespace

qint64 commandMilliseconds(Clock::TimePoint start, Clock::TimePoint end)
{
    // Nanosecond ticks of a steady clock cannot overflow a millisecond count; the clamp holds the range.
    const qint64 milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
    return std::clamp<qint64>(milliseconds, 0, longestMs);
}

CommandLatencySample CommandLatencyRecorder::finish(Clock::TimePoint end, CommandLatencyRoute route,
    CommandLatencyOutcome outcome, std::optional<QString> model, std::optional<qint64> candidateCount,
    std::optional<qint64> inputTokens, std::optional<qint64> outputTokens) const
{
    CommandLatencySample sample;
    if (source == CommandLatencySource::voice) {
        sample.speechMs = commandMilliseconds(startedAt, speechFinishedAt.value_or(end));
        if (speechFinishedAt)
            sample.interpretMs = commandMilliseconds(*speechFinishedAt, interpretationFinishedAt.value_or(end));
    } else {
        sample.interpretMs = commandMilliseconds(startedAt, interpretationFinishedAt.value_or(end));
    }
    if (actionStartedAt)
        sample.executeMs = commandMilliseconds(*actionStartedAt, end);
    sample.endToEndMs = commandMilliseconds(startedAt, end);
    sample.id = QUuid::createUuid();
    sample.recordedAt = Clock::current().currentDateTime();
    sample.source = source;
    sample.route = route;
    sample.outcome = outcome;
    sample.model = std::move(model);
    sample.candidateCount = notNegative(candidateCount);
    sample.inputTokens = notNegative(inputTokens);
    sample.outputTokens = notNegative(outputTokens);
    return sample;
}

QString CommandLatencySample::statusLine() const
{
    QString line = source == CommandLatencySource::voice ? u"Release"_s : u"Run"_s;
    line += u" to completion: %1 ms · "_s.arg(endToEndMs.value_or(0));
    line += route == CommandLatencyRoute::local ? u"On this computer"_s : u"Qarv"_s;
    line += u" · "_s + rawValue(outcome);
    if (speechMs)
        line += u" · Speech %1 ms"_s.arg(*speechMs);
    if (interpretMs)
        line += u" · Understanding %1 ms"_s.arg(*interpretMs);
    if (executeMs)
        line += u" · Action %1 ms"_s.arg(*executeMs);
    if (inputTokens)
        line += u" · Qarv input: %1 tokens"_s.arg(*inputTokens);
    return line;
}

CommandLatencyStore::CommandLatencyStore(SettingsFile& settings) : settings_(settings)
{
    const auto stored = settings_.data(key);
    if (!stored)
        return;
    try {
        samples_ = decode(*stored);
    } catch (const JsonFailure&) {
        samples_.clear();
    }
    if (samples_.size() > limit)
        samples_.resize(limit);
}

void CommandLatencyStore::append(CommandLatencySample sample)
{
    samples_.insert(samples_.begin(), std::move(sample));
    if (samples_.size() > limit)
        samples_.resize(limit);
    settings_.setData(key, encode(samples_));
}

QByteArray CommandLatencyStore::encode(const std::vector<CommandLatencySample>& samples)
{
    QJsonArray array;
    for (const CommandLatencySample& sample : samples) {
        QJsonObject object{{u"id"_s, storedUuid(sample.id)}, {u"recordedAt"_s, storedDate(sample.recordedAt)},
            {u"source"_s, rawValue(sample.source)}, {u"route"_s, rawValue(sample.route)},
            {u"outcome"_s, rawValue(sample.outcome)}};
        const auto put = [&](const QString& name, const std::optional<qint64>& value) {
            if (value)
                object.insert(name, double(*value));
        };
        put(u"speechMs"_s, sample.speechMs);
        put(u"interpretMs"_s, sample.interpretMs);
        put(u"executeMs"_s, sample.executeMs);
        put(u"endToEndMs"_s, sample.endToEndMs);
        put(u"candidateCount"_s, sample.candidateCount);
        put(u"inputTokens"_s, sample.inputTokens);
        put(u"outputTokens"_s, sample.outputTokens);
        if (sample.model)
            object.insert(u"model"_s, *sample.model);
        array.append(object);
    }
    return writeJson(array);
}

std::vector<CommandLatencySample> CommandLatencyStore::decode(const QByteArray& data)
{
    std::vector<CommandLatencySample> samples;
    for (const QJsonObject& object : jsonObjects(parseJsonArray(data))) {
        const JsonReader reader(object);
        CommandLatencySample sample;
        sample.id = reader.uuid("id"_L1);
        sample.recordedAt = reader.date("recordedAt"_L1);
        sample.source = requiredCase<CommandLatencySource>(reader, "source"_L1);
        sample.route = requiredCase<CommandLatencyRoute>(reader, "route"_L1);
        sample.outcome = requiredCase<CommandLatencyOutcome>(reader, "outcome"_L1);
        sample.speechMs = reader.optionalInteger("speechMs"_L1);
        sample.interpretMs = reader.optionalInteger("interpretMs"_L1);
        sample.executeMs = reader.optionalInteger("executeMs"_L1);
        sample.endToEndMs = reader.optionalInteger("endToEndMs"_L1);
        sample.model = reader.optionalString("model"_L1);
        sample.candidateCount = reader.optionalInteger("candidateCount"_L1);
        sample.inputTokens = reader.optionalInteger("inputTokens"_L1);
        sample.outputTokens = reader.optionalInteger("outputTokens"_L1);
        samples.push_back(std::move(sample));
    }
    return samples;
}

} // namespace zindle
