// PrepareTestModels PUBLISHER_FOLDER ENGINE_FOLDER [LANES WIDTH]: prepares the speech engine from the publisher's
// weights, with the default decode geometry or the one given, to measure another.

#include "Networks/Parakeet/EnginePreparation.h"

#include "Support/Async/Failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    zindle::EngineGeometry geometry;
    bool valid = arguments.size() == 3;
    if (arguments.size() == 5) {
        bool lanesValid = false, widthValid = false;
        geometry.decodeLanes = arguments[3].toLongLong(&lanesValid);
        geometry.decodeWidth = arguments[4].toLongLong(&widthValid);
        valid = lanesValid && widthValid && geometry.decodeLanes >= 1 && geometry.decodeWidth >= 1;
    }
    if (!valid) {
        std::fprintf(stderr, "usage: PrepareTestModels PUBLISHER_FOLDER ENGINE_FOLDER [LANES WIDTH]\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        zindle::prepareSpeechEngine(arguments[1], arguments[2], geometry);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "Prepared the speech engine in %.1f s\n", double(timer.elapsed()) / 1000);
    return 0;
}
