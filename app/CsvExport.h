#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

// Asks the user where to save a file, suggesting a name; empty when cancelled.
// The window and the history dialog ask through one of these, so tests can
// answer in place of the file dialog.
using TAskSaveFileName = std::function<QString(QWidget* Parent, const QString& Suggested)>;

// The desktop's save dialog, for CSV files.
TAskSaveFileName SaveFileDialog();

// Asks where, suggesting Name.csv, then writes Csv there whole or not at all;
// returns what the user should be told (empty when the user cancelled).
QString ExportCsv(QWidget* Parent, const TAskSaveFileName& Ask, QString Name, const QByteArray& Csv,
                  int Count);
