#pragma once

#include "app/formpage.h"
#include "ui_planspage.h"

// Page 4: the device's plans.
class PlansPage : public FormPage<Ui::PlansPage>
{
public:
    using FormPage::FormPage;
};
