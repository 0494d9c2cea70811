#pragma once

#include <QJsonObject>
#include <QString>

// A plan as the device lists it, in effect from 2020 to 2099.
inline QJsonObject plan(int id, const QString &name, int status = 1)
{
    return {{"id", id},
            {"name", name},
            {"status", status},
            {"startdate", "2020-01-01"},
            {"enddate", "2099-12-31"}};
}
