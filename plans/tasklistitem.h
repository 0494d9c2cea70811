#pragma once

#include "deviceapi/listreply.h"

#include <QListWidgetItem>

// A task in a list: its text at once, its whole object (role 1001) only when asked for, read
// from the reply once for the whole list.
class TaskListItem : public QListWidgetItem
{
public:
    static constexpr int TaskRole = 1001;
    TaskListItem(const QIcon &icon, const QString &text,
                 const QSharedPointer<const TaskObjects> &objects, int index)
        : QListWidgetItem(icon, text), objects(objects), index(index)
    {
    }
    QVariant data(int role) const override
    {
        if (role == TaskRole)
            return objects->at(index);
        return QListWidgetItem::data(role);
    }

private:
    QSharedPointer<const TaskObjects> objects;
    int index;
};
