#pragma once
// The log of the app's lifecycle: the dictation phases and routes, the start and the end of the app.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lifecycleLog)
