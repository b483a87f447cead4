#pragma once

#include "base/Messages.h"

#include <QColor>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// The program's message dialog: an icon for the kind, the text in bold and
// one or two buttons. Every message of both programs goes through it.
class TFormAvisos : public QDialog
{
    Q_OBJECT

public:
    TFormAvisos(const QString &title, const QString &text, bool secondDefault, Messages::Buttons buttons,
                Messages::Kind kind, QWidget *parent = nullptr);

    static bool Preguntar(const QString &title, const QString &text, bool secondDefault = false,
                          Messages::Buttons buttons = Messages::YesNo, Messages::Kind kind = Messages::Confirmation);
    static void Avisar(const QString &title, const QString &text, Messages::Kind kind = Messages::Information);

    static QString defaultTitle(int kind);
    static bool beeps(int kind);

    // Shared settings: the highlighted-text colour (invalid = none) and the data area's background.
    static QColor highlightColor;
    static QColor dataBackground;
    // The beep, replaceable so that a test can count it.
    static std::function<void()> beep;

    QLabel *PanelDatos = nullptr;
    QLabel *LblMensaje = nullptr;
    QLabel *ImgIcono = nullptr;
    QWidget *PnlBotones = nullptr;
    QPushButton *BtnAceptar = nullptr;
    QPushButton *BtnCancelar = nullptr;

    static constexpr int IconSize = 38;
    static constexpr int ButtonRowHeight = 48;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Messages::Buttons m_buttons;
};

// The message interface of the layers below, answered by the dialog.
class DialogSink : public Messages::Sink
{
public:
    bool preguntar(const QString &title, const QString &text, bool secondDefault, Messages::Buttons buttons,
                   Messages::Kind kind) override;
    void avisar(const QString &title, const QString &text, Messages::Kind kind) override;
    bool askSystem(const QString &title, const QString &text) override;
};
