#pragma once

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>

// Fills a plan selector with the plans of a plan list, each with its status icon and the
// plan object under role 256 (Qt::UserRole).
inline void fillPlanSelector(QComboBox *box, const QJsonArray &plans)
{
    box->clear();
    for (const QJsonValue &v : plans) {
        const QJsonObject plan = v.toObject();
        const QIcon icon(plan.value("status").toInt() == 1 ? QStringLiteral(":/shengxiaoplant.png")
                                                           : QStringLiteral(":/shixiaoplant.png"));
        box->addItem(icon, plan.value("name").toString(), plan);
    }
}
