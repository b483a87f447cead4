#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QProgressBar;
class QPushButton;

// The shared progress window: one at a time, the caller checks its cancel flag between steps.
class TFormProgreso : public QDialog
{
    Q_OBJECT

public:
    // Opens the window; a second open while one is shown is ignored (false).
    static bool open(QWidget *owner, const QString &caption, const QString &info, bool *cancel,
                     const QPixmap &picture, int maximum, int minimum = 0);
    static void step(const QString &text, int increment = 1);
    static void closeProgress();
    static TFormProgreso *current();

    QLabel *LblInfo;
    QLabel *LblProgreso;
    QLabel *ImgDibujo;
    QProgressBar *BarraProgreso;
    QPushButton *BtnCancelar;
    QPushButton *BtnMinimizar;

    static QWidget *mainWindow;    // the owner when the given one is not modal

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    explicit TFormProgreso(QWidget *owner);
    bool askCancel();

    bool *m_cancel = nullptr;
    QWidget *m_owner = nullptr;
    bool m_closing = false;
};
