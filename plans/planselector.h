#pragma once

#include <QComboBox>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>

// The plan selectors' status icons, made once by the page that fills them: an icon made anew
// for every list leaves its drawn pictures behind in the application's picture cache, one set
// a refresh.
struct PlanIcons {
    QIcon active{QStringLiteral(":/shengxiaoplant.png")};
    QIcon inactive{QStringLiteral(":/shixiaoplant.png")};
};

// Fills a plan selector with the plans of a plan list, each with its status icon and the
// plan object under role 256 (Qt::UserRole).
inline void fillPlanSelector(QComboBox *box, const QJsonArray &plans, const PlanIcons &icons)
{
    box->clear();
    for (const QJsonValue &v : plans) {
        const QJsonObject plan = v.toObject();
        box->addItem(plan.value("status").toInt() == 1 ? icons.active : icons.inactive,
                     plan.value("name").toString(), plan);
    }
}
