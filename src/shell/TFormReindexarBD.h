#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TFormModuloDatos;

// Compacts or repairs every table of the data module's database.
class TFormReindexarBD : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Compactar, Reparar };
    TFormReindexarBD(Mode mode, TFormModuloDatos *data, QWidget *parent = nullptr);

    QLabel *LblTexto;
    QProgressBar *ProgressBar;
    QPushButton *BtnAccion;
    QPushButton *BtnCancelar;
    int helpContext() const { return m_mode == Compactar ? 530 : 532; }
    bool run();    // the work behind the button, after its question

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    Mode m_mode;
    TFormModuloDatos *m_data;
    bool m_working = false;
};
