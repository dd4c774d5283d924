#pragma once
// The interface typeface: the four Geist faces compiled into the program, registered once at start, and fonts at a
// fixed size in logical pixels that never follow the desktop's text size. The face follows the weight alone. Main
// thread (fonts may be copied anywhere).

#include <QFont>

namespace zindle::BrandTypography {

// The faces' resource names, in the order they are registered.
inline constexpr const char* faces[] = {"Geist-Regular", "Geist-Medium", "Geist-SemiBold", "Geist-Bold"};

// Registers the four faces; a face that is missing or refused is skipped without a word.
void registerFaces();

enum class Design { standard, rounded, serif, monospaced };

// Bold, extra bold and black give the bold face; demi bold the semibold; medium the medium; every lighter weight the
// regular. The design makes no difference.
QFont font(double size, QFont::Weight weight = QFont::Normal, Design design = Design::standard);
// "Geist-" and the face's suffix for a weight.
QString faceName(QFont::Weight weight);

const QFont& body();
const QFont& caption();
const QFont& callout();
const QFont& headline();
const QFont& title2();

} // namespace zindle::BrandTypography
