/*
 * Builds the user-facing Chinese messages about the offer store, one naming the set-aside file.
 */
#include "OfferStoreTexts.h"

namespace OfferStoreTexts {

QString SetAside(const QString& AsideName) {
    return QStringLiteral("记录文件已损坏, 已另存为 %1 并新建").arg(AsideName);
}

QString NotSaving() {
    return QStringLiteral("无法保存记录, 关注仅保留在内存中");
}

}  // namespace OfferStoreTexts
