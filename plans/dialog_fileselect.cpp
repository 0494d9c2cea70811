/*
 * Shows copies of the list items it is given and, on confirmation, emits the selected ones before
 * it hides.
 */
#include "plans/dialog_fileselect.h"

#include "ui_dialog_fileselect.h"

Dialog_fileselect::Dialog_fileselect(QWidget *parent)
    : QDialog(parent), ui(new Ui::Dialog_fileselect)
{
    ui->setupUi(this);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it.
Dialog_fileselect::~Dialog_fileselect() = default;

void Dialog_fileselect::clearList()
{
    ui->listWidget->clear();
}

void Dialog_fileselect::appendCopy(const QListWidgetItem *item)
{
    ui->listWidget->addItem(item->clone());
}

void Dialog_fileselect::on_pushButton_clicked()
{
    // These items still belong to the list widget, so a receiver must clone what it keeps.
    const QList<QListWidgetItem *> chosen = ui->listWidget->selectedItems();
    if (!chosen.isEmpty())
        emit back_fileitem(chosen);
    hide();
}

void Dialog_fileselect::on_pushButton_2_clicked()
{
    hide();
}
