#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

// Asks the user where to save a file, suggesting a name; empty when cancelled.
// The window and the history dialog ask through one of these, so tests can
// answer in place of the file dialog.
using TAskSaveFileName = std::function<QString(QWidget* Parent, const QString& Suggested)>;

// The desktop's save dialog, for CSV files or PNG pictures (by the
// suggested name's suffix).
TAskSaveFileName SaveFileDialog();

// Asks where, suggesting Name.Suffix, then writes Bytes there whole or not at
// all; returns what the user should be told: Done or Failed with the path
// (Failed with the reason too), or nothing when the user cancelled.
QString SaveWhole(QWidget* Parent, const TAskSaveFileName& Ask, QString Name, const QString& Suffix,
                  const QByteArray& Bytes, const QString& Done, const QString& Failed);

// Asks where, suggesting Name.csv, then writes Csv there whole or not at all;
// returns what the user should be told (empty when the user cancelled).
QString ExportCsv(QWidget* Parent, const TAskSaveFileName& Ask, QString Name, const QByteArray& Csv,
                  int Count);
