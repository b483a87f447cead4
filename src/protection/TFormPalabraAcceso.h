#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Sets a new access password: typed twice, 4 to 15 characters, optionally masked.
class TFormPalabraAcceso : public QDialog
{
    Q_OBJECT

public:
    explicit TFormPalabraAcceso(QWidget *parent = nullptr);

    QLabel *LblInfo;
    QLineEdit *EditPassword;
    QLineEdit *EditConfirmar;
    QCheckBox *chbEnmascarar;
    QPushButton *BtnAceptar;
    QPushButton *BtnCancelar;

    void BtnAceptarClick();
    QString password() const;

    // Opens the dialog; true with the accepted password.
    static bool run(QString &password, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateButtons();
};
