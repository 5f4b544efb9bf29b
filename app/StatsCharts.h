#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TStatsChart;

// The charts of a watch's history live in a library of their own, with Qt
// Charts and the OpenGL libraries it brings: loaded the first time a history's
// pictures are shown, so the program's start loads none of them.
namespace StatsCharts {

// A new chart (see TStatsChart), the library loaded the first time; nullptr
// when it cannot be loaded, and Error() says why.
TStatsChart* Make(const QString& Title, const QStringList& Categories, const QStringList& Spoken,
                  QWidget* Parent);
QString Error();

}  // namespace StatsCharts
