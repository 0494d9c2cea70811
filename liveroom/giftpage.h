#pragma once

#include "liveroom/portscan.h"
#include "ui_giftpage.h"

#include <QJsonObject>
#include <QMap>
#include <QWidget>

#include <memory>

class QStandardItemModel;
class QTimer;
class LineBatch;
class gift;
class line_ctrl;
class myserial;
class sqlite;
class wssock;

// Page 0: the live room's gift feed, relay board and gift-to-channel bindings. Owns the feed,
// the relay port, the gift database and the channel controller.
class GiftPage : public QWidget
{
    Q_OBJECT
public:
    explicit GiftPage(QWidget *parent = nullptr);
    ~GiftPage() override;

    line_ctrl *controller() const { return channels; }
    sqlite *giftDatabase() const { return gift_db.get(); }
    myserial *relayPort() const { return relay_port.get(); }
    const QMap<int, gift *> &gifts() const { return gift_map; }
    const QList<gift *> &catalogue() const { return gift_list; }

    // Ends the live room: the feed closes, no gift is dispatched any more and every relay
    // opens.
    void endLiveRoom();

public slots:
    void on_pushButton_clicked(bool checked);
    void on_pushButton_8_clicked(bool checked);
    void on_pushButton_2_clicked();
    void on_pushButton_10_clicked();
    void on_comboBox_line_activated(int index);
    void on_listView_doubleClicked(const QModelIndex &index);
    void on_pushButton_11_clicked(bool checked);
    void on_pushButton_7_clicked();
    void getinobj(QJsonObject obj);
    void t1_out();
    int get_gfitid(QString name);
    bool is_inaction(int id);
    void re_fluash_giftseting(int td, bool checked);
    void on_checkBox_1_clicked(bool checked);
    void on_checkBox_2_clicked(bool checked);
    void on_checkBox_3_clicked(bool checked);
    void on_checkBox_4_clicked(bool checked);
    void on_checkBox_5_clicked(bool checked);
    void on_checkBox_6_clicked(bool checked);
    void on_checkBox_7_clicked(bool checked);
    void on_checkBox_8_clicked(bool checked);
    void on_comboBox_kind_currentIndexChanged(int index);

private:
    void fadeWorkLog();
    // The board went away under the program: the port is closed and the page says so.
    void boardLost(const QString &why);
    void showPorts(const PortList &ports);

    Ui::GiftPage ui;
    wssock *feed;
    std::unique_ptr<myserial> relay_port;
    std::unique_ptr<sqlite> gift_db;
    QMap<int, gift *> gift_map;
    QList<gift *> gift_list;
    QStandardItemModel *gift_model;
    line_ctrl *channels;
    PortScan *port_scan;
    LineBatch *unknown_gifts; // names of gifts not in the catalogue, for the work log
    LineBatch *dropped_gifts; // names of waiting gifts no ticked channel holds any more
    QTimer *port_timer;
    int test_channel = -1; // the channel the relay test button holds closed
};
