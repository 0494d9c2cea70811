#pragma once

#include "app/formpage.h"
#include "ui_settingspage.h"

// Page 3: device address, access route and the device's own settings.
class SettingsPage : public FormPage<Ui::SettingsPage>
{
public:
    using FormPage::FormPage;
};
