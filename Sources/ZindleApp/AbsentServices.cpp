/*
 * Answers each request to prepare models, transcribe or clean with the same error, whose text
 * tells the user what to do.
 */
#include "AbsentServices.h"

#include "Core/ZindleError.h"

namespace zindle {

namespace {

ZindleError notInstalled()
{
    return ZindleError(QStringLiteral("Download the local models to start dictating."));
}

} // namespace

Task<void> AbsentLocalModels::prepare()
{
    throw notInstalled();
    // Never reached, but it makes the function a coroutine, so the throw happens inside the Task.
    co_return;
}

Task<void> AbsentLocalModels::prepareSpeechOnly()
{
    throw notInstalled();
    co_return;
}

Task<QString> AbsentLocalModels::transcribe(std::vector<float>)
{
    throw notInstalled();
    co_return QString();
}

Task<QString> AbsentLocalModels::clean(QString, QString)
{
    throw notInstalled();
    co_return QString();
}

} // namespace zindle
