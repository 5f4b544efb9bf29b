#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>

// What a watch lets through besides its words: the types of train, from the
// first letter of a listing's train number, and a window of departure dates.

// The types of train, as bits of a set.
namespace TrainType {
inline constexpr int HighSpeed = 1;  // G and C: high-speed and intercity
inline constexpr int Bullet = 2;     // D
inline constexpr int Regular = 4;    // Z, T and K
inline constexpr int Other = 8;      // any other letter, or digits only
inline constexpr int All = HighSpeed | Bullet | Regular | Other;
}  // namespace TrainType

// The type of the train of number (G101, d7, Ｋ1234, 4567, ...).
int TrainTypeOf(QStringView number);

// A set of types as the command line and the settings file write it: the
// letters G, D, Z and "other", joined by commas ("G,D"); "none" for no type.
QString TrainTypesText(int types);
// Reads such a text; C is taken for G, T and K for Z, letters in either case.
// Nothing for a text that is not one.
std::optional<int> ReadTrainTypes(QStringView text);

// A departure date as the user writes one: 2026-12-08 or 2026/12/08 (the
// month and day may have one digit). Nothing for anything else.
std::optional<QDate> ReadDepartureDate(QStringView text);

// The departure dates a watch lets through: from From to To, both days
// included; a null date leaves that end open.
struct TDateWindow {
    QDate From;
    QDate To;
    bool IsOpen() const { return From.isNull() && To.isNull(); }
    bool Contains(QDate day) const {
        return (From.isNull() || day >= From) && (To.isNull() || day <= To);
    }
    bool operator==(const TDateWindow&) const = default;
};
