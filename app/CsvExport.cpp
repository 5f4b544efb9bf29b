#include "app/CsvExport.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

TAskSaveFileName SaveFileDialog() {
    return [](QWidget* Parent, const QString& Suggested) {
        return QFileDialog::getSaveFileName(Parent, QStringLiteral("导出CSV"),
                                            QDir::home().filePath(Suggested),
                                            QStringLiteral("CSV 文件 (*.csv)"));
    };
}

QString ExportCsv(QWidget* Parent, const TAskSaveFileName& Ask, QString Name, const QByteArray& Csv,
                  int Count) {
    // Search texts may hold what a file name may not.
    for (QChar& c : Name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.isSpace()) c = QLatin1Char('_');
    const QString path = Ask ? Ask(Parent, Name + QStringLiteral(".csv")) : QString();
    if (path.isEmpty()) return {};
    // A file cut short by a full disk would pass for a whole export: the
    // old file stays until the new one is written completely.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Csv) != Csv.size() || !file.commit())
        return QStringLiteral("导出失败: %1 (%2)")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return QStringLiteral("已导出 %1 条到 %2").arg(Count).arg(QDir::toNativeSeparators(path));
}
