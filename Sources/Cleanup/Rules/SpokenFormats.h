#pragma once
// E-mail and web addresses as recognisers write them when spoken ("jane dot doe at example dot com"), and the layout
// commands "new line" and "new paragraph", turned into written form without a language model. Wording inside
// quotation marks is left as spoken. Pure functions; any thread.

#include <QString>

namespace zindle::SpokenFormats {

QString joinEmails(QStringView text);
QString joinWebAddresses(QStringView text);
QString layoutCommands(QStringView text);

} // namespace zindle::SpokenFormats
