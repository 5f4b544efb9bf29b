#pragma once

class QTreeView;

// Paints, once and off screen, a list shaped like the given one holding two
// listings (one plain, one marked new) written in the characters listings
// use most. The first search's first paint then finds the list's fonts and
// their fallbacks loaded, the text shaper set up and those glyphs drawn,
// instead of doing all of that while the user waits for the rows.
void WarmUpListPaint(const QTreeView& like);
