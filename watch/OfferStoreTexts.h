#pragma once

#include <QString>

// What the store of offers seen tells the user, in one place: the window
// shows these texts and the tests compare with them.
namespace OfferStoreTexts {

// The file could not be read; it was kept under AsideName and a new one made.
QString SetAside(const QString& AsideName);
// Nothing can be written where the store lives: what is seen is kept only
// while the program runs.
QString NotSaving();

}  // namespace OfferStoreTexts
