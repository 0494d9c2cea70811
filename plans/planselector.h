#pragma once

#include "deviceapi/listreply.h"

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
// plan object under role 256 (Qt::UserRole). The plan chosen before stays chosen when the
// list still has its id.
inline void fillPlanSelector(QComboBox *box, const QJsonArray &plans, const PlanIcons &icons)
{
    const QVariant chosen = box->currentData();
    const int chosenId = numberOf(chosen.toJsonObject().value("id"));
    box->clear();
    int keep = -1;
    for (const QJsonValue &v : plans) {
        const QJsonObject plan = v.toObject();
        if (chosen.isValid() && keep < 0 && numberOf(plan.value("id")) == chosenId)
            keep = box->count();
        box->addItem(numberOf(plan.value("status")) == 1 ? icons.active : icons.inactive,
                     plan.value("name").toString(), plan);
    }
    if (keep > 0)
        box->setCurrentIndex(keep);
}

// Before any plan list of a device: the placeholder without a plan (its id reads as 0).
inline void showNoPlans(QComboBox *box, bool placeholder)
{
    box->clear();
    if (placeholder)
        box->addItem(QStringLiteral("默认方案"));
}
