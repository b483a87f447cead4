/*
 * Shows the program's message and question box and turns the answer into a bool. Preguntar makes
 * top-most windows step back, picks an owner, then builds and runs the dialog, whose constructor
 * measures the text and places everything by hand from that measure. Avisar takes the same path
 * with one button, and DialogSink forwards to these two, apart from askSystem. The colours and the
 * beep are static, so changing them affects the messages that follow.
 */
#include "ui/TFormAvisos.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QMainWindow>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// The data area: a gradient from white to a warm grey, or a plain colour when one is set.
class GradientPanel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // The background goes down first and QLabel paints over it; the reverse order would cover what
    // the label draws. While the colour is invalid, as it is by default, the gradient is used.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        if (TFormAvisos::dataBackground.isValid()) {
            p.fillRect(rect(), TFormAvisos::dataBackground);
        } else {
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0, Qt::white);
            g.setColorAt(1, QColor(236, 233, 216));
            p.fillRect(rect(), g);
        }
        QLabel::paintEvent(event);
    }
};

QIcon kindIcon(int kind)
{
    QStyle *style = QApplication::style();
    // Bit 0x80 is masked off before the choice, so it has no effect on the icon. A value that
    // matches none of the cases gets the critical icon.
    switch (kind & 0x7f) {
    case Messages::Information: return Icons::standard(QStyle::SP_MessageBoxInformation);
    case Messages::Warning: return Icons::standard(QStyle::SP_MessageBoxWarning);
    case Messages::Confirmation: return Icons::standard(QStyle::SP_MessageBoxQuestion);
    default: return Icons::standard(QStyle::SP_MessageBoxCritical);
    }
}

// Top-most windows step back while the dialog is up, and return afterwards. A dialog running its
// own modal loop cannot step back (hiding it to change its flags would end that loop): the message
// goes top-most itself instead.
class TopMostGuard
{
public:
    TopMostGuard()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
                if (qobject_cast<QDialog *>(w) && w->isModal()) {
                    m_overModal = true;
                    continue;
                }
                // Changing a flag hides a visible window, hence the show() right after it. The
                // QPointer goes null if the window is deleted while the message is up, and the
                // destructor then skips it.
                w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
                w->show();
                m_lowered.append(QPointer<QWidget>(w));
            }
    }
    ~TopMostGuard()
    {
        for (const QPointer<QWidget> &w : m_lowered)
            if (w) {
                w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                w->show();
            }
    }
    bool overModal() const { return m_overModal; }

private:
    QList<QPointer<QWidget>> m_lowered;
    bool m_overModal = false;
};

} // namespace

QColor TFormAvisos::highlightColor = QColor(0, 0, 128);
QColor TFormAvisos::dataBackground;
// Held in a std::function so that it can be replaced; an empty one means silence, which the
// constructor checks before calling.
std::function<void()> TFormAvisos::beep = [] { QApplication::beep(); };

QString TFormAvisos::defaultTitle(int kind)
{
    switch (kind) {
    case Messages::Information: return QStringLiteral("Information");
    case Messages::Warning: return QStringLiteral("Warning");
    case Messages::Confirmation: return QStringLiteral("Confirmation");
    default: return QStringLiteral("Error");
    }
}

bool TFormAvisos::beeps(int kind)
{
    const int k = kind & 0x7f;
    return k == Messages::Error || k == Messages::Warning;
}

TFormAvisos::TFormAvisos(const QString &title, const QString &text, bool secondDefault, Messages::Buttons buttons,
                         Messages::Kind kind, QWidget *parent)
    : QDialog(parent), m_buttons(buttons)
{
    setObjectName(QStringLiteral("FormAvisos"));
    setWindowTitle(title.isEmpty() ? defaultTitle(kind) : title);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    PanelDatos = new GradientPanel(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    PanelDatos->setFocusPolicy(Qt::StrongFocus);
    LblMensaje = new QLabel(PanelDatos);
    LblMensaje->setObjectName(QStringLiteral("LblMensaje"));
    QFont font = LblMensaje->font();
    font.setBold(true);
    font.setPointSize(9);
    LblMensaje->setFont(font);
    if (highlightColor.isValid()) {
        QPalette pal = LblMensaje->palette();
        pal.setColor(QPalette::WindowText, highlightColor);
        LblMensaje->setPalette(pal);
    }
    // Plain text, so angle brackets in a message appear as typed instead of being read as markup.
    LblMensaje->setTextFormat(Qt::PlainText);
    const int designHeight = LblMensaje->fontMetrics().height();
    const QString shown = Messages::displayText(text);
    LblMensaje->setText(shown);

    // The layout follows the text's natural width on one line.
    LblMensaje->setWordWrap(false);
    const int natural = LblMensaje->sizeHint().width();
    // Up to 200 pixels the label keeps its natural size; above that it is wrapped at 500, so a
    // text of 210 pixels gets a 500-pixel label just as one of 2000 does.
    if (natural < 200) {
        LblMensaje->setAlignment(shown.contains(QLatin1Char('\n')) ? Qt::AlignLeft : Qt::AlignHCenter);
        LblMensaje->resize(LblMensaje->sizeHint());
    } else if (natural == 200) {
        LblMensaje->setAlignment(Qt::AlignLeft);
        LblMensaje->resize(LblMensaje->sizeHint());
    } else {
        LblMensaje->setAlignment(Qt::AlignLeft);
        LblMensaje->setWordWrap(true);
        LblMensaje->resize(500, LblMensaje->heightForWidth(500));
    }
    const int labelWidth = LblMensaje->width();
    const int labelHeight = LblMensaje->height();
    // The height grows with the label but stays at least 150. Narrow labels share one width,
    // IconSize + 260, which is also what a 200-pixel label gives (200 + IconSize + 60), so the two
    // formulas meet there; a wrapped text gives IconSize + 560.
    const int height = std::max(150, ButtonRowHeight + labelHeight + 80);
    const int width = labelWidth >= 200 ? labelWidth + IconSize + 60 : IconSize + 260;
    setFixedSize(width, height);

    PanelDatos->setGeometry(0, 0, width, height - ButtonRowHeight);
    const int border = PanelDatos->frameWidth();
    // The text is centred and then moved 20 pixels right to make room for the icon, which ends 10
    // pixels before it.
    const int x = qRound((PanelDatos->width() - labelWidth) / 2.0) - border + 20;
    const int y = qRound((PanelDatos->height() - labelHeight) / 2.0) - border;
    LblMensaje->move(x, y);

    ImgIcono = new QLabel(PanelDatos);
    ImgIcono->setObjectName(QStringLiteral("ImgIcono"));
    ImgIcono->setFixedSize(IconSize, IconSize);
    ImgIcono->setPixmap(kindIcon(kind).pixmap(IconSize, IconSize));
    // When the label is taller than one line of its font, the icon lines up with the label's top;
    // otherwise it is centred in the panel.
    const int iconY = labelHeight > designHeight ? y : qRound((PanelDatos->height() - IconSize) / 2.0);
    ImgIcono->move(x - 10 - IconSize, iconY);

    PnlBotones = new QWidget(this);
    PnlBotones->setObjectName(QStringLiteral("PnlBotones"));
    PnlBotones->setGeometry(0, height - ButtonRowHeight, width, ButtonRowHeight);
    BtnAceptar = new QPushButton(PnlBotones);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnCancelar = new QPushButton(PnlBotones);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    for (QPushButton *b : {BtnAceptar, BtnCancelar})
        b->setFixedSize(100, 30);
    const int by = (ButtonRowHeight - 30) / 2;
    switch (buttons) {
    case Messages::YesNo:
        BtnAceptar->setText(QStringLiteral(" &Yes"));
        BtnCancelar->setText(QStringLiteral(" &No"));
        break;
    case Messages::AcceptCancel:
        BtnAceptar->setText(QStringLiteral("&Accept"));
        BtnCancelar->setText(QStringLiteral("&Cancel"));
        break;
    case Messages::AcceptOnly:
        BtnAceptar->setText(QStringLiteral("&Accept"));
        BtnCancelar->hide();
        break;
    }
    if (buttons == Messages::AcceptOnly) {
        BtnAceptar->move((width - 100) / 2, by);
    } else {
        // A 10-pixel gap is centred in the row: at width 400 the buttons cover 95 to 195 and 205
        // to 305.
        BtnAceptar->move(width / 2 - 100 - 5, by);
        BtnCancelar->move(width / 2 + 5, by);
    }
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // secondDefault is ignored with AcceptOnly, because the second button is hidden then.
    QPushButton *def = (secondDefault && buttons != Messages::AcceptOnly) ? BtnCancelar : BtnAceptar;
    def->setDefault(true);
    def->setFocus();

    if (beeps(kind) && beep)
        beep();
}

// The window's close button ends here as well as Escape. With AcceptOnly both count as accepting,
// so Preguntar returns true; with two buttons they give false, as Cancel or No does.
void TFormAvisos::reject()
{
    // With one button, Escape answers it.
    if (m_buttons == Messages::AcceptOnly)
        accept();
    else
        QDialog::reject();
}

void TFormAvisos::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QScreen *screen = QGuiApplication::primaryScreen();
    // The dialog itself may already be the active window, and a minimized or disabled window is
    // passed over; the primary screen is used in those cases.
    if (QWidget *main = QApplication::activeWindow(); main && main != this && !main->isMinimized() && main->isEnabled())
        screen = main->screen();
    // Centres on the area that taskbars leave free: with 1920x1040 available from 0,0 the centre
    // is 959,519, a 400x150 dialog has its own at 199,74, so it moves to 760,445.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

bool TFormAvisos::Preguntar(const QString &title, const QString &text, bool secondDefault, Messages::Buttons buttons,
                            Messages::Kind kind)
{
    // Declared before the dialog so that it is destroyed after it: the top-most windows come back
    // once the message is gone.
    TopMostGuard guard;
    QWidget *owner = QApplication::activeWindow();
    if (!owner) {
        // Right after a dialog closes, and after long work, no window may be active yet: the program's
        // main window owns the message then, so that the message stays above it and is seen.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(w) && w->isVisible() && !w->isMinimized()) {
                owner = w;
                break;
            }
    }
    TFormAvisos dialog(title, text, secondDefault, buttons, kind, owner);
    if (guard.overModal())
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    return dialog.exec() == QDialog::Accepted;
}

void TFormAvisos::Avisar(const QString &title, const QString &text, Messages::Kind kind)
{
    Preguntar(title, text, false, Messages::AcceptOnly, kind);
}

bool DialogSink::preguntar(const QString &title, const QString &text, bool secondDefault, Messages::Buttons buttons,
                           Messages::Kind kind)
{
    return TFormAvisos::Preguntar(title, text, secondDefault, buttons, kind);
}

void DialogSink::avisar(const QString &title, const QString &text, Messages::Kind kind)
{
    TFormAvisos::Avisar(title, text, kind);
}

// Gives false for every answer but Yes, closing the box included.
bool DialogSink::askSystem(const QString &title, const QString &text)
{
    // The error log's question stays a plain system box: it must work when the program's own dialog cannot.
    return QMessageBox::question(nullptr, title, Messages::displayText(text)) == QMessageBox::Yes;
}
