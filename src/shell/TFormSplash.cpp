/*
 * Builds a frameless window of centred labels in the middle of the primary screen and closes it by
 * a timer. Showing it and starting the timer are left to the caller, so the three seconds count
 * from startTimer3s(), not from construction.
 */
#include "shell/TFormSplash.h"

#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TFormSplash::TFormSplash(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormSplash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing also deletes the window, so it must be created with new and not used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 233, 216));
    setPalette(pal);
    auto label = [this](const QString &text, int size) {
        auto *l = new QLabel(text, this);
        QFont f(QStringLiteral("Verdana"), size);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        l->setPalette(p);
        return l;
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    auto *t = label(title, 15);
    t->setObjectName(QStringLiteral("LblTitulo"));
    layout->addWidget(t);
    layout->addWidget(label(QStringLiteral("© 2026-%1, GPL-3.0-or-later").arg(QDate::currentDate().year()), 9));
    layout->addWidget(label(QStringLiteral("DocumentosVek developers"), 13));
    layout->addWidget(label(QStringLiteral("www.documentosvek.org"), 12));
    adjustSize();
    // Needs the size set by adjustSize(): a 400 x 200 window on a 1920 x 1080 screen at the origin
    // moves to 959 - 199 = 760, 539 - 99 = 440.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void TFormSplash::startTimer3s()
{
    QTimer::singleShot(3000, this, &QWidget::close);
}
