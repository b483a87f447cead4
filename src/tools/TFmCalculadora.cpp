/*
 * Puts a window around the Calculadora object calc, which does the arithmetic and holds the text
 * of each panel. A key runs one action on calc and then refresh() copies the panels back to the
 * labels; the keyboard takes the same way through keyPressEvent(). The labels are only a picture
 * of calc, so code that changes calc or currency from outside has to call refresh() afterwards.
 */
#include "tools/TFmCalculadora.h"

#include "ui/Idioma.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmCalculadora::TFmCalculadora(bool sendMode, QWidget *parent) : QDialog(parent), m_sendMode(sendMode)
{
    setObjectName(QStringLiteral("FmCalculadora"));
    // Width 0 leaves the panel free to stretch; the operator, memory and constant panels get a
    // fixed width because they show only a short sign.
    auto panel = [this](const char *name, int width = 0) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (width)
            l->setFixedWidth(width);
        return l;
    };
    PnlDisplay = panel("PnlDisplay");
    QFont big = PnlDisplay->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    PnlDisplay->setFont(big);
    PnlOperando1 = panel("PnlOperando1");
    PnlOperacion = panel("PnlOperacion", 28);
    PnlOperando2 = panel("PnlOperando2");
    PnlOperacionNueva = panel("PnlOperacionNueva", 28);
    PnlMemoria = panel("PnlMemoria", 22);
    PnlConstante = panel("PnlConstante", 22);
    auto *operands = new QHBoxLayout;
    for (QLabel *l : {PnlOperando1, PnlOperacion, PnlOperando2, PnlOperacionNueva, PnlMemoria, PnlConstante})
        operands->addWidget(l);

    auto *keys = new QGridLayout;
    auto place = [&](QPushButton *b, int row, int col) { keys->addWidget(b, row, col); };
    using C = Calculadora;
    // key() makes and registers the button, place() gives it a cell as row and column. Rows 0 and
    // 1 hold the memory and constant keys, rows 2 to 5 the digits and operations.
    place(key("BtnMC", "MC", [this] { calc.memoryClear(); }), 0, 0);
    place(key("BtnMR", "MR", [this] { calc.memoryRecall(); }), 0, 1);
    place(key("BtnMS", "MS", [this] { calc.memoryStore(); }), 0, 2);
    place(key("BtnMSumar", "M+", [this] { calc.memoryAdd(); }), 0, 3);
    place(key("BtnMRestar", "M–", [this] { calc.memorySubtract(); }), 0, 4);
    place(key("BtnMMultiplicar", "Mx", [this] { calc.memoryMultiply(); }), 0, 5);
    place(key("BtnMDividir", "M/", [this] { calc.memoryDivide(); }), 0, 6);
    place(key("BtnKC", "KC", [this] { calc.constantClear(); }), 1, 0);
    place(key("BtnKR", "KR", [this] { calc.constantRecall(); }), 1, 1);
    place(key("BtnKS", "KS", [this] { calc.constantStore(); }), 1, 2);
    place(key("BtnKSumar", "K+", [this] { calc.constantApply(C::Add); }), 1, 3);
    place(key("BtnKRestar", "K–", [this] { calc.constantApply(C::Subtract); }), 1, 4);
    place(key("BtnKMultiplicar", "Kx", [this] { calc.constantApply(C::Multiply); }), 1, 5);
    place(key("BtnKDividir", "K/", [this] { calc.constantApply(C::Divide); }), 1, 6);
    // Indexed by the digit, giving row and column: 7 goes to row 2, column 0 and 0 to row 5,
    // column 0, the order of a numeric keypad.
    const int digitsAt[10][2] = {{5, 0}, {4, 0}, {4, 1}, {4, 2}, {3, 0}, {3, 1}, {3, 2}, {2, 0}, {2, 1}, {2, 2}};
    for (int d = 0; d <= 9; ++d) {
        // The name lives only for this turn of the loop; that is enough, since key() copies it
        // into the object name. The digit is captured by value, so each key keeps its own.
        const QByteArray name = "Btn" + QByteArray::number(d);
        place(key(name.constData(), QString::number(d), [this, d] { calc.digit(d); }), digitsAt[d][0], digitsAt[d][1]);
    }
    place(key("BtnPunto", QStringLiteral("·"), [this] { calc.point(); }), 5, 1);
    place(key("BtnSigno", QStringLiteral("±"), [this] { calc.sign(); }), 5, 2);
    place(key("BtnDividir", "/", [this] { calc.operation(C::Divide); }), 2, 3);
    place(key("BtnMultiplicar", "x", [this] { calc.operation(C::Multiply); }), 3, 3);
    place(key("BtnRestar", QStringLiteral("–"), [this] { calc.operation(C::Subtract); }), 4, 3);
    place(key("BtnSumar", "+", [this] { calc.operation(C::Add); }), 5, 3);
    place(key("BtnPorcentaje", "%", [this] { calc.operation(C::Percent); }), 2, 4);
    place(key("BtnInverso", "1/x", [this] { calc.inverse(); }), 3, 4);
    place(key("BtnRaizCuadrada", QStringLiteral("V¯"), [this] { calc.squareRoot(); }), 4, 4);
    place(key("BtnIgual", "=", [this] { calc.equals(); }), 5, 4);
    place(key("BtnBorrar", "CL", [this] { calc.clear(); }), 2, 5);
    place(key("BtnBorrarTodo", "CA", [this] { calc.clearAll(); }), 3, 5);
    place(key("BtnRetroceso", QStringLiteral("←"), [this] { calc.backspace(); }), 4, 5);
    // The two currency keys start without a caption: refresh() writes the symbols. The currency is
    // read at the click, so it may be set after the window is built.
    place(key("BtnConvMonedaPropia", QString(), [this] { calc.toOwn(currency); }), 2, 6);
    place(key("BtnConvMonedaDivisa", QString(), [this] { calc.toForeign(currency); }), 3, 6);

    BtnEnviar = new QPushButton(QStringLiteral("&Enviar"), this);
    BtnEnviar->setObjectName(QStringLiteral("BtnEnviar"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    // The keys belong to the calculator: Enter is "=" (or sends), Escape cancels; a focused button
    // would take Enter for itself and close the calculator with the sum not worked out.
    for (QPushButton *b : {BtnEnviar, BtnCancelar}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    // Both buttons only end the dialog. The caller reads result() after exec(), while the window
    // still exists.
    connect(BtnEnviar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnEnviar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PnlDisplay);
    layout->addLayout(operands);
    layout->addLayout(keys);
    layout->addLayout(buttons);
    if (!sendMode) {
        BtnEnviar->setToolTip(QString());
        BtnCancelar->setToolTip(QString());
    }
    // The refresh comes last: it needs every label and button made above, and it writes its own
    // captions and tooltips after the general translation has passed over the window.
    Idioma::traducir(this);
    refresh();
}

// Makes a key that runs its action first and refreshes second, so the panels show the new state.
// Without focus it leaves the keyboard to the dialog.
QPushButton *TFmCalculadora::key(const char *name, const QString &caption, const std::function<void()> &action)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(40);
    // The action is copied into the connection, because the reference passed in ends with this
    // call.
    connect(b, &QPushButton::clicked, this, [this, action] {
        action();
        refresh();
    });
    // Names have to be unique: a second key with the same name would take the place of the first
    // in the table that refresh() and button() search.
    m_buttons.insert(b->objectName(), b);
    return b;
}

// Changes nothing in calc, so it can be called as often as needed.
void TFmCalculadora::refresh()
{
    PnlDisplay->setText(calc.display);
    PnlOperando1->setText(calc.operando1);
    PnlOperacion->setText(calc.operacion);
    PnlOperando2->setText(calc.operando2);
    PnlOperacionNueva->setText(calc.operacionNueva);
    PnlMemoria->setText(calc.memoria);
    // Shows what follows the last bar: "a|b" gives "b", and a text without a bar is shown whole.
    PnlMemoria->setToolTip(calc.memoriaHint.section(QLatin1Char('|'), -1));
    PnlConstante->setText(calc.constante);
    PnlConstante->setToolTip(calc.constanteHint.section(QLatin1Char('|'), -1));
    // One filled name or symbol is enough for isSet(), so an enabled key can still have an empty
    // caption.
    const bool money = currency.isSet();
    // Found by object name and used without a test; renaming either key in the constructor would
    // leave a null pointer here.
    QPushButton *own = m_buttons.value(QStringLiteral("BtnConvMonedaPropia"));
    QPushButton *foreign = m_buttons.value(QStringLiteral("BtnConvMonedaDivisa"));
    own->setText(money ? currency.ownSymbol : QString());
    foreign->setText(money ? currency.foreignSymbol : QString());
    own->setToolTip(Idioma::translated(QStringLiteral("Convert to %1").arg(money ? currency.ownName : QStringLiteral("local currency"))));
    foreign->setToolTip(Idioma::translated(QStringLiteral("Convert to %1").arg(money ? currency.foreignName : QStringLiteral("foreign currency"))));
    own->setEnabled(money);
    foreign->setEnabled(money);
    // This state also steers Enter: while the button is disabled, Enter means "=".
    BtnEnviar->setEnabled(m_sendMode && !calc.display.isEmpty());
}

void TFmCalculadora::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An operator is shown but its second operand is not, so the sum is still open. Enter then
        // works it out instead of sending; with nothing open, Enter sends if the button is
        // enabled.
        const bool waiting = !calc.operacion.trimmed().isEmpty() && calc.operando2.isEmpty();
        if (waiting || !BtnEnviar->isEnabled()) {
            calc.equals();
            refresh();
        } else {
            BtnEnviar->click();
        }
        // Not passed on, since QDialog has its own use for Enter: it presses the default button.
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        calc.backspace();
        refresh();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // QDialog turns Escape into reject(), the same end as the cancel button.
        QDialog::keyPressEvent(event);
        return;
    }
    // Keys such as Shift alone bring no text, so the emptiness test must come before at(0). Only
    // the first character is used.
    const QString text = event->text();
    if (!text.isEmpty() && calc.typed(text.at(0)))
        refresh();
    // Every other character is swallowed.
}
