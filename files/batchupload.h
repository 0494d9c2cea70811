#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;
class UploadQueue;
namespace Ui
{
class FilesPage;
}

// The file page's batch upload: files chosen in one dialog or dropped on the page join the
// queue at the bitrate chosen beside "批量上传", for the window's device at that moment; the
// queue is shown in tableWidget_uploadqueue, one row per file with its device, its state and
// a cancel button.
class BatchUpload : public QObject
{
    Q_OBJECT
public:
    struct Device {
        std::function<QString()> uploadUrl;
        std::function<QString()> name;          // how the queue names the device
        std::function<QStringList()> fileNames; // the names the device has
    };
    BatchUpload(Ui::FilesPage &page, QWidget *dropTarget, Device device, QObject *parent);

    void chooseFiles();
    void add(const QStringList &paths);
    UploadQueue *queue() const { return uploads; }

signals:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addRow(int row);
    void showRow(int row);

    Ui::FilesPage &ui;
    Device device;
    UploadQueue *uploads;
    QString lastDir = QStringLiteral("./");
};
