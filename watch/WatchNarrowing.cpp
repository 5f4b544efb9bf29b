/*
 * Turns train numbers, lists of type names and date text into the values rows are narrowed by.
 * ReadTrainTypes looks its letters up with TrainTypeOf, so a letter added to that switch also
 * becomes a name it accepts, and it reads back what TrainTypesText writes.
 */
#include "watch/WatchNarrowing.h"

#include <QStringList>

#include "watch/TicketDateKeys.h"

int TrainTypeOf(QStringView number) {
    number = number.trimmed();
    if (number.isEmpty()) return TrainType::Other;
    char16_t first = number.front().unicode();
    // Full-width G, 0xFF27, becomes 0x47 here and meets the same cases as the plain letter.
    if (first >= 0xFF21 && first <= 0xFF5A) first -= 0xFF21 - u'A';  // full-width letters
    switch (first) {
        case u'G':
        case u'g':
        case u'C':
        case u'c':
            return TrainType::HighSpeed;
        case u'D':
        case u'd':
            return TrainType::Bullet;
        case u'Z':
        case u'z':
        case u'T':
        case u't':
        case u'K':
        case u'k':
            return TrainType::Regular;
        default:
            return TrainType::Other;
    }
}

QString TrainTypesText(int types) {
    QStringList names;
    if (types & TrainType::HighSpeed) names << QStringLiteral("G");
    if (types & TrainType::Bullet) names << QStringLiteral("D");
    if (types & TrainType::Regular) names << QStringLiteral("Z");
    if (types & TrainType::Other) names << QStringLiteral("other");
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

// Any letter of a type stands for the whole type: "T,c" gives Regular and HighSpeed. One bad or
// empty name refuses the whole text, so "G," gives nothing.
std::optional<int> ReadTrainTypes(QStringView text) {
    if (text.trimmed().compare(u"none", Qt::CaseInsensitive) == 0) return 0;
    int types = 0;
    for (QStringView name : text.split(u',')) {
        name = name.trimmed();
        if (name.compare(u"other", Qt::CaseInsensitive) == 0) {
            types |= TrainType::Other;
            continue;
        }
        if (name.size() != 1) return std::nullopt;
        const int type = TrainTypeOf(name);
        if (type == TrainType::Other) return std::nullopt;
        types |= type;
    }
    return types;
}

std::optional<QDate> ReadDepartureDate(QStringView text) {
    // A time of 00:00 would pass the remainder test below, so text with a space inside is refused
    // first.
    if (text.trimmed().contains(u' ')) return std::nullopt;
    const std::optional<qint64> key = TicketDateKey(text);
    // A time of day belongs to no date the user gives.
    if (!key || *key % 86400 != 0) return std::nullopt;
    return QDate::fromJulianDay(*key / 86400);
}
