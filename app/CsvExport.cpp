#include "app/CsvExport.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

TAskSaveFileName SaveFileDialog() {
    return [](QWidget* Parent, const QString& Suggested) {
        const bool picture = Suggested.endsWith(QStringLiteral(".png"));
        return QFileDialog::getSaveFileName(
            Parent, picture ? QStringLiteral("保存图片") : QStringLiteral("导出CSV"),
            QDir::home().filePath(Suggested),
            picture ? QStringLiteral("PNG 图片 (*.png)") : QStringLiteral("CSV 文件 (*.csv)"));
    };
}

QString SaveWhole(QWidget* Parent, const TAskSaveFileName& Ask, QString Name, const QString& Suffix,
                  const QByteArray& Bytes, const QString& Done, const QString& Failed) {
    // Search texts may hold what a file name may not.
    for (QChar& c : Name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.isSpace()) c = QLatin1Char('_');
    const QString path = Ask ? Ask(Parent, Name + QLatin1Char('.') + Suffix) : QString();
    if (path.isEmpty()) return {};
    // A file cut short by a full disk would pass for a whole one: the old
    // file stays until the new one is written completely.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit())
        return Failed.arg(QDir::toNativeSeparators(path), file.errorString());
    return Done.arg(QDir::toNativeSeparators(path));
}

QString ExportCsv(QWidget* Parent, const TAskSaveFileName& Ask, QString Name, const QByteArray& Csv,
                  int Count) {
    return SaveWhole(Parent, Ask, std::move(Name), QStringLiteral("csv"), Csv,
                     QStringLiteral("已导出 %1 条到 %2").arg(Count).arg(QStringLiteral("%1")),
                     QStringLiteral("导出失败: %1 (%2)"));
}
