// PrepareTestModels PUBLISHER_FOLDER ENGINE_FOLDER: prepares the speech engine from the publisher's weights.

#include "Networks/Parakeet/EnginePreparation.h"

#include "Support/Async/Failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: PrepareTestModels PUBLISHER_FOLDER ENGINE_FOLDER\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        zindle::prepareSpeechEngine(arguments[1], arguments[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "Prepared the speech engine in %.1f s\n", double(timer.elapsed()) / 1000);
    return 0;
}
