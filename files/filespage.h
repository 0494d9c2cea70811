#pragma once

#include "app/formpage.h"
#include "ui_filespage.h"

// Page 7: the device's audio files and the upload.
class FilesPage : public FormPage<Ui::FilesPage>
{
public:
    using FormPage::FormPage;
};
