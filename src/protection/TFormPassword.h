#pragma once

#include "protection/AccessToken.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the access password under the caption the caller gives. The typed
// text is enciphered and compared with the expected token; the last allowed
// wrong attempt ends the dialog as a cancel.
class TFormPassword : public QDialog
{
    Q_OBJECT

public:
    TFormPassword(const QString &caption, const QByteArray &expectedToken, int attempts = 2, QWidget *parent = nullptr);
    ~TFormPassword() override;

    QLineEdit *EditPassword;
    QPushButton *BtnAceptar;
    QPushButton *BtnCancelar;

    void BtnAceptarClick();
    int attemptsMade() const { return m_attempts; }
    QString typed() const;

    // The request: true when the password was given (at once when there is no token).
    static bool ask(const QString &caption, const QByteArray &expectedToken, QWidget *parent = nullptr);
    // The guarded request: without the ask flag the held token is forgotten and nothing is asked;
    // a password given keeps its token for the run.
    static bool guarded(AccessToken::Held &held, const QString &caption, const QByteArray &expectedToken, bool ask,
                        QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QByteArray m_expected;
    int m_allowed;
    int m_attempts = 0;
};
