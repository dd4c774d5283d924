#include "Commands/Device/CommandModelUsage.h"

#include "Support/Json/Json.h"
#include "Support/Text/Characters.h"

using namespace Qt::StringLiterals;

namespace zindle {

const TaskLocal<std::shared_ptr<CommandModelUsage>> CommandModelUsage::current;

Task<void> CommandModelUsage::capture(QByteArray body)
{
    if (const auto usage = co_await current.get())
        usage->add(body);
}

void CommandModelUsage::add(const QByteArray& body)
{
    constexpr qint64 mostTokens = 1000000;
    QString model;
    qint64 input = 0;
    qint64 output = 0;
    try {
        const JsonReader report(parseJsonObject(body));
        model = report.string("model"_L1);
        const JsonReader usage(report.object("usage"_L1));
        input = usage.integer("input_tokens"_L1);
        output = usage.integer("output_tokens"_L1);
    } catch (const JsonFailure&) {
        return;
    }
    if (input < 0 || input > mostTokens || output < 0 || output > mostTokens || characterCount(model) > 64)
        return;
    const std::lock_guard guard(lock_);
    modelName_ = model;
    input_ += input;
    output_ += output;
    ++requests_;
}

CommandModelUsage::Totals CommandModelUsage::totals() const
{
    const std::lock_guard guard(lock_);
    if (requests_ == 0)
        return {modelName_, std::nullopt, std::nullopt};
    return {modelName_, input_, output_};
}

} // namespace zindle
