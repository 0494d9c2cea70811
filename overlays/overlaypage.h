#pragma once

#include "ui_overlaypage.h"

#include <QWidget>

#include <memory>

class Form;
class Form_Green;
class Form_paidui;
class Form_playinfo;
class line_ctrl;
class sqlite;

// Page 1: the overlay windows, their text style and its preview. The windows show what the
// live room's channel controller does and the bindings of its gift database.
class OverlayPage : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayPage(QWidget *parent = nullptr);
    ~OverlayPage() override;

    // Made once, when the live room is there to drive them.
    void buildOverlays(line_ctrl *controller, sqlite *giftDatabase);
    void closeOverlays();

    Form_Green *playerWindow() const { return form_green.get(); }
    Form_playinfo *rulesWindow() const { return form_playinfo.get(); }
    Form_paidui *queueWindow() const { return form_paidui.get(); }
    Form *testWindow() const { return form.get(); }

    // The rules window's text: colour, outline colour and size.
    struct Style {
        QString text_color = QStringLiteral("#83efbd");
        QString outline_color = QStringLiteral("white");
        int font_size = 24;
    };
    const Style &style() const { return style_; }

public slots:
    void on_pushButton_zitic_clicked();
    void on_pushButton_mbc_clicked();
    void on_spinBox_zitisize_valueChanged(int arg1);
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_9_clicked();
    void on_pushButton_12_clicked();

private:
    void previewStyle();

    Ui::OverlayPage ui;
    Style style_;
    sqlite *gift_db = nullptr;
    std::unique_ptr<Form_Green> form_green;
    std::unique_ptr<Form_playinfo> form_playinfo;
    std::unique_ptr<Form_paidui> form_paidui;
    std::unique_ptr<Form> form;
    QString preview_image = QStringLiteral("1009.png");
    QString preview_text = QStringLiteral("123456789");
};
