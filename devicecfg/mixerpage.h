#pragma once

#include "app/formpage.h"
#include "ui_mixerpage.h"

// Page 5: the device's sound-card mixer, one control a row.
class MixerPage : public FormPage<Ui::MixerPage>
{
public:
    using FormPage::FormPage;
};
