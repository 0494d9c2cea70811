/*
 * Takes a snapshot of each listed widget as a widget and QVariant pair, and writes the snapshots
 * back on request, choosing the property to read or write by the widget's class.
 */
#pragma once

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVariant>

// The values some widgets had when a page was built, to give them back when what they showed
// no longer holds (another device): combo box index, slider position, text, check state,
// date and time.
class WidgetDefaults
{
public:
    // Adds to what is already kept; a widget passed twice gets two entries, and the later one wins
    // because restore runs in order.
    void keep(const QList<QWidget *> &widgets)
    {
        for (QWidget *w : widgets)
            kept.append({w, valueOf(w)});
    }
    // The entries stay, so it can run repeatedly; the setters emit their usual change signals.
    void restore() const
    {
        // The QPointer turns null once its widget is deleted, so that entry is skipped.
        for (const auto &k : kept)
            if (k.first)
                setValue(k.first, k.second);
    }

private:
    static QVariant valueOf(QWidget *w)
    {
        // The index is kept, not the text: after a refill, 2 selects whatever is third now.
        if (auto *box = qobject_cast<QComboBox *>(w))
            return box->currentIndex();
        if (auto *slider = qobject_cast<QAbstractSlider *>(w))
            return slider->value();
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            return edit->text();
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
        if (auto *time = qobject_cast<QDateTimeEdit *>(w))
            return time->dateTime();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            return button->isChecked();
        return {};
    }
    // Must test the same classes as valueOf, or a stored value would be converted to the wrong
    // type.
    static void setValue(QWidget *w, const QVariant &v)
    {
        if (auto *box = qobject_cast<QComboBox *>(w))
            box->setCurrentIndex(v.toInt());
        else if (auto *slider = qobject_cast<QAbstractSlider *>(w))
            slider->setValue(v.toInt());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(v.toString());
        else if (auto *label = qobject_cast<QLabel *>(w))
            label->setText(v.toString());
        else if (auto *time = qobject_cast<QDateTimeEdit *>(w))
            time->setDateTime(v.toDateTime());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setChecked(v.toBool());
    }

    QList<QPair<QPointer<QWidget>, QVariant>> kept;
};
