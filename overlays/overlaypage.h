#pragma once

#include "app/formpage.h"
#include "ui_overlaypage.h"

// Page 1: the overlay windows' text style and preview.
class OverlayPage : public FormPage<Ui::OverlayPage>
{
public:
    using FormPage::FormPage;
};
