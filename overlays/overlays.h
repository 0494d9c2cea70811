#pragma once

#include "overlays/overlaywindow.h"

#include <QJsonArray>

// The test window: the player scene in a framed window.
class Form : public OverlayWindow
{
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
public slots:
    void in_(QString imagesrc, QString name, QString info1, QString info2);
};

// The player window: the viewer whose gift runs now.
class Form_Green : public OverlayWindow
{
    Q_OBJECT
public:
    explicit Form_Green(QWidget *parent = nullptr);
public slots:
    void in_(QString imagesrc, QString name, QString info, QString gifurl);
};

// The rules window: every binding's line, paged.
class Form_playinfo : public OverlayWindow
{
    Q_OBJECT
public:
    explicit Form_playinfo(QWidget *parent = nullptr);
public slots:
    void in_(QString imagesrc, QString name);
    void in_json(int count, QJsonArray ary);
};

// The queue window: the gifts waiting for their channel.
class Form_paidui : public OverlayWindow
{
    Q_OBJECT
public:
    explicit Form_paidui(QWidget *parent = nullptr);
public slots:
    void in_(QString imagesrc, QString name);
    void get_in_waitList(int kind, int count, int gfid, QString dgname, QString dgurl,
                         QString gfname, QString gifurl, QString SecId, QString ShortId);
    void remove_form_waitList(int kind, int count, int gfid, QString dgname, QString dgurl,
                              QString gfname, QString gifurl, QString SecId, QString ShortId);
};
