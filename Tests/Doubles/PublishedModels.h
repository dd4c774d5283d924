#pragma once
// Published model weights for the tests labelled Models, fetched once into the user's cache by scripts/test-models.
// A test without them skips, except in CI, where it fails. Main thread.

#include <QString>

#include <gtest/gtest.h>

namespace zindle::testing {

// The path of the model of that kind ("chat", "whisper"), or an empty string with the reason in `whyMissing`.
QString publishedModel(const QString& kind, QString* whyMissing);

// For a fixture's SetUp: the path, or skips the test (fails it in CI) when the model cannot be had.
#define ZINDLE_REQUIRE_PUBLISHED_MODEL(path, kind)                                                                     \
    do {                                                                                                               \
        QString whyMissing_;                                                                                           \
        path = ::zindle::testing::publishedModel(kind, &whyMissing_);                                                  \
        if (path.isEmpty()) {                                                                                          \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                   \
                GTEST_FAIL() << whyMissing_.toStdString();                                                             \
            GTEST_SKIP() << whyMissing_.toStdString();                                                                 \
        }                                                                                                              \
    } while (false)

} // namespace zindle::testing
