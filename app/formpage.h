#pragma once

#include <QWidget>

// A page of the main window's stack built from its own form; the form's widgets stay
// reachable as ui.<name>, and slots named after them bind to the main window by name.
template <class Form> class FormPage : public QWidget
{
public:
    explicit FormPage(QWidget *parent = nullptr) : QWidget(parent) { ui.setupUi(this); }
    Form ui;
};
