#pragma once

#include "app/formpage.h"
#include "ui_taskspage.h"

// Page 2: the tasks of a plan and the task detail panel.
class TasksPage : public FormPage<Ui::TasksPage>
{
public:
    using FormPage::FormPage;
};
