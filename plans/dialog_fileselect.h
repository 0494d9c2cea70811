/*
 * A reusable picker: the owner empties it with clearList(), fills it with appendCopy(), shows it
 * and waits for back_fileitem().
 */
#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QListWidgetItem;

namespace Ui
{
class Dialog_fileselect;
}

// Picks task files from the device's file list; several at once.
class Dialog_fileselect : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_fileselect(QWidget *parent = nullptr);
    ~Dialog_fileselect() override;

    void clearList();
    void appendCopy(const QListWidgetItem *item);

signals:
    // Carries at least one item. The pointers die with the next clearList().
    void back_fileitem(QList<QListWidgetItem *> res);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    std::unique_ptr<Ui::Dialog_fileselect> ui;
};
