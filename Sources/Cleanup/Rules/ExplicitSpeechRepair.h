#pragma once
// Spoken self-corrections ("meet at 3 pm, sorry, 4 pm", "three tickets, I mean four tickets") resolved to the
// corrected value without a language model. Only times, weekdays, an hour after "at" and a number whose noun is
// repeated are repaired; everything else is left for model cleanup. Quoted wording is never touched. Pure functions;
// any thread.

#include <QString>

namespace zindle {

namespace ExplicitSpeechRepair {

// The pattern of a correction cue ("sorry", "no actually", "scratch that, make that" ...), for other rules to use.
const QString& correctionCue();
QString resolve(QStringView text);

} // namespace ExplicitSpeechRepair

namespace SpokenTimeRepair {

// A time followed by a cue and a second time that ends the sentence keeps only the second.
QString resolve(QStringView text);

} // namespace SpokenTimeRepair

} // namespace zindle
