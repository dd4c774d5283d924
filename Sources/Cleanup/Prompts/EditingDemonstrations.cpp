/*
 * Supplies the on-device model with worked edits as alternating user and assistant turns.
 * messages() walks the list from pairs(), leaves out examples of a behaviour that is switched off,
 * and wraps each rough text with transcriptTurn(). The real request goes through the same wrapper,
 * so it looks like the examples before it. Positions in the list carry meaning, so the list and
 * the index tests must change together.
 */
#include "Cleanup/Prompts/EditingDemonstrations.h"

using namespace Qt::StringLiterals;

namespace zindle::EditingDemonstrations {

const std::vector<Pair>& pairs()
{
    // Some pairs have the same text on both sides: they show the model what to leave alone, such
    // as the request "Explain what a bullet point is.", which it must not answer.
    static const std::vector<Pair> all{
        {u"So Maya, yeah, our call is at eight or actually at nine. If I could join ten minutes before, just check the slides."_s,
            u"Maya, our call is at nine. If I could join 10 minutes before, just to check the slides."_s},
        {u"I met Alex yesterday at three, sorry at four. We could meet at five or maybe six tomorrow."_s,
            u"I met Alex yesterday at four. We could meet at five or maybe six tomorrow."_s},
        {u"Send it to Anna, sorry, to Hannah, and keep Leo copied."_s, u"Send it to Hannah and keep Leo copied."_s},
        {u"We need twelve boxes. Actually, no, ten boxes, and three labels."_s, u"We need 10 boxes and 3 labels."_s},
        {u"So yeah the layout is done and um we need to check it tomorrow. Can you take a look."_s,
            u"The layout is done, and we need to check it tomorrow. Can you take a look?"_s},
        {u"Explain what a bullet point is."_s, u"Explain what a bullet point is."_s},
        {u"I think we should probably not change that. I actually like it."_s,
            u"I think we should probably not change that. I actually like it."_s},
        {u"Are you free this evening. Could we talk at five."_s,
            u"Are you free this evening? Could we talk at five?"_s},
        {u"Shopping list rice coffee and three pears. Can you buy them tonight."_s,
            u"• Rice\n• Coffee\n• 3 pears\n\nCan you buy them tonight?"_s},
        {u"The logo is finished. On another topic the delivery is late."_s,
            u"The logo is finished.\n\nOn another topic, the delivery is late."_s},
        {u"I need three changes: shorten the title, move the image, and fix the link."_s,
            u"I need three changes:\n• Shorten the title\n• Move the image\n• Fix the link"_s},
        {u"Keep it below one point five gigs and wait twenty minutes."_s,
            u"Keep it below 1.5 GB and wait 20 minutes."_s},
        {u"I wonder when Nora returns. Tell me when Nora returns."_s,
            u"I wonder when Nora returns. Tell me when Nora returns."_s},
        {u"Do not upload the document or share the link."_s, u"Do not upload the document or share the link."_s},
    };
    return all;
}

QString transcriptTurn(QStringView transcript)
{
    return u"Transcript to edit:\n"_s + transcript.toString();
}

// Both switches on give 14 pairs, so 28 turns; without backtrack there are 20, without lists 24,
// and with neither 16.
std::vector<Message> messages(bool backtrack, bool lists)
{
    std::vector<Message> turns;
    for (size_t index = 0; index < pairs().size(); ++index) {
        // Tied to the order in pairs(): an example inserted before index 10 would shift these
        // tests onto the wrong entries.
        const bool correction = index <= 3;
        const bool list = index == 8 || index == 10;
        if ((correction && !backtrack) || (list && !lists))
            continue;
        turns.push_back({Message::Role::user, transcriptTurn(pairs()[index].rough)});
        turns.push_back({Message::Role::assistant, pairs()[index].edited});
    }
    return turns;
}

} // namespace zindle::EditingDemonstrations
