/*
 * Holds a fixed Spanish text, split into ten sentences that a test can have spoken one at a time.
 */
#include "Doubles/PublishedTexts.h"

namespace zindle::testing {

QStringList spanishDeclaration()
{
    // Each call builds the same list in the same order, so an index names the same sentence every
    // time. The accents are part of the text. Where a literal is split over two lines the compiler
    // joins the halves, so the space before the break has to stay.
    return {
        QStringLiteral("Todos los seres humanos nacen libres e iguales en dignidad y derechos."),
        QStringLiteral(
            "Dotados como están de razón y conciencia, deben comportarse fraternalmente los unos con los otros."),
        QStringLiteral("Todo individuo tiene derecho a la vida, a la libertad y a la seguridad de su persona."),
        QStringLiteral("Nadie estará sometido a esclavitud ni a servidumbre."),
        QStringLiteral("Nadie será sometido a torturas ni a penas o tratos crueles, inhumanos o degradantes."),
        QStringLiteral(
            "Todo ser humano tiene derecho, en todas partes, al reconocimiento de su personalidad jurídica."),
        QStringLiteral("Todos son iguales ante la ley y tienen, sin distinción, derecho a igual protección de la ley."),
        QStringLiteral("Nadie podrá ser arbitrariamente detenido, preso ni desterrado."),
        QStringLiteral("Toda persona tiene derecho a circular libremente y a elegir su residencia en el territorio "
                       "de un Estado."),
        QStringLiteral("Toda persona tiene derecho a la libertad de pensamiento, de conciencia y de religión."),
    };
}

} // namespace zindle::testing
