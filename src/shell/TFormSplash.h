#pragma once

#include <QWidget>

// The splash window: borderless, on top, centred; closes itself after 3 seconds once started.
class TFormSplash : public QWidget
{
    Q_OBJECT

public:
    TFormSplash(const QString &title, QWidget *parent = nullptr);
    void startTimer3s();
};
