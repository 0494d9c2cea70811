#pragma once

#include "app/formpage.h"
#include "ui_giftpage.h"

// Page 0: gift feed, relay board and gift-to-channel bindings.
class GiftPage : public FormPage<Ui::GiftPage>
{
public:
    using FormPage::FormPage;
};
