/*
 * Takes local paths picked in a dialog or dropped on the page, hands them to an UploadQueue and
 * mirrors that queue in a table. Both ways in meet in add(), which gives the queue the device's
 * URL, name and file names afresh before each batch. The way back is by signals: added makes a
 * table row, changed redraws it, and finished is passed on to the owner. A table row and its queue
 * entry share one number, so the rows must stay in queue order, neither sorted nor removed.
 */
#include "files/batchupload.h"

#include "files/filespage.h"
#include "files/uploadqueue.h"
#include "widgets/prompts.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>

namespace
{

// By the index of comboBox_upload_bitrate; empty: the file is uploaded as it is.
const QStringList bitrates = {QStringLiteral("128"), QStringLiteral("64"), QStringLiteral("32"),
                              QString()};

// URLs that are not local files are left out: two files dragged with one web link give two paths,
// a web link alone gives none.
QStringList localFiles(const QMimeData *mime)
{
    QStringList paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

} // namespace

BatchUpload::BatchUpload(Ui::FilesPage &page, QWidget *dropTarget, Device d, QObject *parent)
    : QObject(parent), ui(page), device(std::move(d)),
      uploads(new UploadQueue(QStringLiteral("./audiofile/"), this))
{
    QTableWidget *table = ui.tableWidget_uploadqueue;
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("文件"), QStringLiteral("设备"), QStringLiteral("状态"), QString()});
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(uploads, &UploadQueue::added, this, &BatchUpload::addRow);
    connect(uploads, &UploadQueue::changed, this, &BatchUpload::showRow);
    connect(uploads, &UploadQueue::finished, this, &BatchUpload::finished);
    connect(ui.pushButton_upload_cancelall, &QPushButton::clicked, uploads,
            &UploadQueue::cancelAll);
    dropTarget->setAcceptDrops(true);
    dropTarget->installEventFilter(this);
}

void BatchUpload::chooseFiles()
{
    const QStringList paths =
        Prompts::openFileNames(QStringLiteral("批量上传"), lastDir, QStringLiteral("*.mp3 *.MP3"));
    if (!paths.isEmpty())
        lastDir = QFileInfo(paths.first()).absolutePath();
    add(paths);
}

void BatchUpload::add(const QStringList &paths)
{
    // Only name may be left unset: calling an empty std::function throws, so uploadUrl and
    // fileNames must be there.
    uploads->setUploadUrl(device.uploadUrl(), device.name ? device.name() : QString());
    uploads->setDeviceNames(device.fileNames());
    // value() tolerates an index outside the list, such as -1 when nothing is selected; index 1
    // gives "64".
    const QString bitrate = bitrates.value(ui.comboBox_upload_bitrate->currentIndex());
    for (const QString &path : paths)
        uploads->add(path, bitrate);
}

void BatchUpload::addRow(int row)
{
    QTableWidget *table = ui.tableWidget_uploadqueue;
    table->insertRow(row);
    const QString path = uploads->entry(row).path;
    auto *name = new QTableWidgetItem(QFileInfo(path).fileName());
    name->setToolTip(path);
    table->setItem(row, 0, name);
    table->setItem(row, 1, new QTableWidgetItem(uploads->entry(row).device));
    // showRow() uses this item and the button below without a null check, so both must exist
    // before it is called.
    table->setItem(row, 2, new QTableWidgetItem);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    // The row number is fixed here for the button's life, which holds only while no row moves.
    connect(cancel, &QPushButton::clicked, uploads, [this, row] { uploads->cancel(row); });
    table->setCellWidget(row, 3, cancel);
    showRow(row);
}

void BatchUpload::showRow(int row)
{
    const UploadQueue::Entry &e = uploads->entry(row);
    QTableWidget *table = ui.tableWidget_uploadqueue;
    table->item(row, 2)->setText(UploadQueue::stateText(e));
    // Set on each call, so that a row which leaves the failed state loses its red.
    table->item(row, 2)->setForeground(e.state == UploadQueue::State::Failed ? QColor(Qt::red)
                                                                             : QColor());
    // Hidden, not removed: a later change of the same row looks the button up again.
    table->cellWidget(row, 3)->setHidden(UploadQueue::isFinal(e.state));
}

bool BatchUpload::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::DragEnter) {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (!localFiles(drag->mimeData()).isEmpty()) {
            // Qt delivers a drop only after the drag's entry was accepted; a drag without local
            // files goes on to the widget itself.
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localFiles(drop->mimeData());
        if (!paths.isEmpty()) {
            drop->acceptProposedAction();
            add(paths);
            return true;
        }
    }
    return false;
}
