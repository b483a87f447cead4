/*
 * Works as a state machine over text panels and a few numbers: display holds what is typed or
 * computed, A the running result, B the second operand and op the operation still to be done. Keys
 * that need a number parse it from display, and results go back through format(). An operation key
 * computes what is pending before it stores the new one, which gives left-to-right evaluation. The
 * flags newEntry, clearOperands and showPending put off tidying until the next number arrives, so
 * a finished calculation stays readable in the panels.
 */
#include "tools/Calculadora.h"

#include "base/Messages.h"

#include <cmath>

Calculadora::Calculadora(const QLocale &locale) : m_locale(locale)
{
}

QString Calculadora::signOf(Operation op)
{
    switch (op) {
    case Add: return QStringLiteral("+");
    case Subtract: return QStringLiteral("–");
    case Multiply: return QStringLiteral("x");
    case Divide: return QStringLiteral("/");
    case Percent: return QStringLiteral("%");
    // None gives a blank, not an empty string, which is why tests on operacion trim it first.
    default: return QStringLiteral(" ");
    }
}

QString Calculadora::format(double v) const
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. Group separators
    // are removed because digits are appended to this text and its length is checked against
    // MaxDisplay.
    QString s = m_locale.toString(v, 'g', 15);
    s.remove(m_locale.groupSeparator());
    return s;
}

double Calculadora::displayValue() const
{
    bool ok = false;
    const double v = m_locale.toDouble(display, &ok);
    return ok ? v : 0.0;
}

double Calculadora::value() const
{
    return display.isEmpty() ? 0.0 : displayValue();
}

void Calculadora::beforeEntry()
{
    // The order of the two blocks matters. After "8 + =" both flags are set: the first wipes the
    // panels, the second writes 8 and + back from A and op, so typing 2 goes on with 8 + 2.
    if (clearOperands) {
        operando1.clear();
        operando2.clear();
        operacion.clear();
        operacionNueva.clear();
        clearOperands = false;
    }
    if (showPending) {
        operando1 = format(A);
        operacion = signOf(op);
        operando2.clear();
        operacionNueva.clear();
        showPending = false;
    }
}

void Calculadora::digit(int d)
{
    beforeEntry();
    const QString c = QString::number(d);
    // With newEntry set the digit replaces the display, so a result or recalled number isn't
    // extended by mistake. At MaxDisplay characters further digits are ignored.
    if (newEntry)
        display = c;
    else if (display.size() < MaxDisplay)
        display += c;
    newEntry = false;
}

void Calculadora::point()
{
    beforeEntry();
    const QString sep = m_locale.decimalPoint();
    if (newEntry)
        display = QStringLiteral("0") + sep;
    else if (!display.contains(sep) && display.size() < MaxDisplay)
        display += sep;
    newEntry = false;
}

void Calculadora::divisionByZero()
{
    // After the message the whole calculation is dropped, but M and K keep their values.
    Messages::Avisar(QString(), QStringLiteral("Division by zero"), Messages::Error);
    A = B = 0;
    op = None;
    display.clear();
    operando1.clear();
    operando2.clear();
    operacion.clear();
    operacionNueva.clear();
    newEntry = true;
    clearOperands = true;
    showPending = false;
}

bool Calculadora::compute()
{
    switch (op) {
    case Add: A += B; break;
    case Subtract: A -= B; break;
    case Multiply: A *= B; break;
    case Divide:
        // The reset has already happened when false is returned, so callers must leave display and
        // op alone.
        if (B == 0) {
            divisionByZero();
            return false;
        }
        A /= B;
        break;
    // A percentage of the first operand: 200 % 15 = gives 30.
    case Percent: A = A * B / 100.0; break;
    default: break;
    }
    return true;
}

void Calculadora::operation(Operation next)
{
    // With no second operand typed yet, another operation key just replaces the chosen one: 8 + ×
    // 3 = gives 24.
    if (display.isEmpty()) {
        if (!operacion.trimmed().isEmpty()) {
            op = next;
            operacion = signOf(next);
        }
        return;
    }
    // Tested before operacionNueva, because a currency conversion fills that panel while op is
    // None, and its result must start a new calculation.
    if (op == None) {
        A = displayValue();
        operando1 = format(A);
        op = next;
        operacion = signOf(next);
        display.clear();
        operacionNueva.clear();
    } else if (!operacionNueva.isEmpty()) {
        op = next;
        operacionNueva = signOf(next);
    } else {
        // In 8 + 2 × the sum is done now: A and display become 10, the panels show 8 + 2 ×, and ×
        // waits for its operand.
        B = displayValue();
        operando1 = format(A);
        operando2 = format(B);
        if (!compute())
            return;
        display = format(A);
        op = next;
        operacionNueva = signOf(next);
    }
    showPending = true;
    newEntry = true;
}

void Calculadora::equals()
{
    // Needs a typed second operand. After "8 +" or "8 + 2 ×" nothing is computed and the operation
    // stays pending.
    if (op != None && !display.isEmpty() && operacionNueva.isEmpty()) {
        B = displayValue();
        operando1 = format(A);
        operando2 = format(B);
        if (compute()) {
            display = format(A);
            // The result lives on in display alone, and the next operation key reads it back into
            // A.
            A = B = 0;
            op = None;
        }
    }
    newEntry = true;
    clearOperands = true;
}

void Calculadora::sign()
{
    // At full length there is no room for the minus sign. newEntry is left as it is, so a digit
    // typed after a result still replaces it.
    if (display.isEmpty() || display.size() >= MaxDisplay)
        return;
    display = display.startsWith(QLatin1Char('-')) ? display.mid(1) : QLatin1Char('-') + display;
}

void Calculadora::clear()
{
    // Undoes one step per press, and the order of the tests decides which. After 8 + 2, the first
    // press removes the 2, the second brings 8 back as the entry and the third clears it. After 8
    // + 2 × it drops the × and keeps 10; after = it clears the whole calculation.
    if (!operacionNueva.isEmpty()) {
        operacionNueva.clear();
        op = None;
    } else if (display.isEmpty() && !operacion.trimmed().isEmpty()) {
        display = operando1;
        operando1.clear();
        operacion.clear();
        op = None;
    } else if (op != None) {
        display.clear();
    } else if (!operacion.trimmed().isEmpty()) {
        clearAll();
    } else {
        display.clear();
    }
    newEntry = true;
}

void Calculadora::clearAll()
{
    A = B = 0;
    display.clear();
    operando1.clear();
    operando2.clear();
    operacion.clear();
    operacionNueva.clear();
    op = None;
    newEntry = true;
}

void Calculadora::backspace()
{
    // Either panel being filled means that the display shows a computed result, which can't be
    // edited digit by digit.
    if (display.isEmpty() || !operacionNueva.isEmpty() || !operando2.isEmpty())
        return;
    display.chop(1);
    // Removing the last digit of "-5" would leave a lone minus sign, which isn't a number.
    if (display == QLatin1String("-"))
        display.clear();
}

void Calculadora::setMemoryShown()
{
    memorySet = true;
    memoria = QStringLiteral("M");
    // Both %1 are replaced: with M = 5 the hint reads "5|The value of the memory is 5". The part
    // after the bar is the sentence.
    memoriaHint = QStringLiteral("%1|The value of the memory is %1").arg(format(M));
}

void Calculadora::setConstantShown()
{
    constantSet = true;
    constante = QStringLiteral("K");
    constanteHint = QStringLiteral("%1|The value of the constant is %1").arg(format(K));
}

void Calculadora::memoryStore()
{
    if (!display.isEmpty()) {
        M = displayValue();
        setMemoryShown();
    }
    newEntry = true;
}

void Calculadora::enterNumber(double v)
{
    // Must run before display is set, so that a recalled number counts as the second operand: it
    // clears operacionNueva and shows the pending operation.
    beforeEntry();
    display = format(v);
    newEntry = true;
}

void Calculadora::memoryRecall()
{
    if (memorySet)
        enterNumber(M);
}

void Calculadora::memoryClear()
{
    if (!memorySet)
        return;
    M = 0;
    memorySet = false;
    memoria.clear();
    memoriaHint = QStringLiteral("Empty|The calculator memory is empty");
}

void Calculadora::memoryApply(Operation kind)
{
    if (display.isEmpty())
        return;
    const double x = displayValue();
    // An unset memory counts as 0, so M+ on it stores the displayed number.
    M = kind == Add ? M + x : kind == Subtract ? M - x : M * x;
    setMemoryShown();
    newEntry = true;
}

void Calculadora::memoryAdd()
{
    memoryApply(Add);
}

void Calculadora::memorySubtract()
{
    memoryApply(Subtract);
}

void Calculadora::memoryMultiply()
{
    memoryApply(Multiply);
}

void Calculadora::memoryDivide()
{
    if (display.isEmpty())
        return;
    // M is the divisor here, hence the check on M and not on the display: 10 in the display and M
    // = 4 leave M = 2.5.
    if (M == 0) {
        divisionByZero();
        return;
    }
    M = displayValue() / M;
    setMemoryShown();
    newEntry = true;
}

void Calculadora::constantStore()
{
    if (!display.isEmpty()) {
        K = displayValue();
        setConstantShown();
    }
    newEntry = true;
}

void Calculadora::constantRecall()
{
    if (constantSet)
        enterNumber(K);
}

void Calculadora::constantClear()
{
    if (!constantSet)
        return;
    K = 0;
    constantSet = false;
    constante.clear();
    constanteHint = QStringLiteral("Empty|The calculator constant is empty");
}

void Calculadora::constantApply(Operation kind)
{
    // Acts on the displayed number and leaves a pending operation waiting: with K = 3, 8 + 2 Kx
    // shows 6, and = then gives 14.
    if (display.isEmpty() || !constantSet || !operacionNueva.isEmpty())
        return;
    const double x = displayValue();
    double r = x;
    switch (kind) {
    case Add: r = x + K; break;
    case Subtract: r = x - K; break;
    case Multiply: r = x * K; break;
    case Divide:
        if (K == 0) {
            divisionByZero();
            return;
        }
        r = x / K;
        break;
    default: break;
    }
    display = format(r);
    if (op == None) {
        operando1.clear();
        operando2.clear();
    }
    newEntry = true;
}

void Calculadora::applyToNumber(double (*fn)(double), const QString &signText, bool zeroCheck)
{
    // Three cases. With an operation chosen but no second operand, fn takes A and the operation is
    // dropped: 9 + root shows 3. With a second operand typed, only that changes: 16 + 9 root =
    // gives 19. Otherwise the lone number is used, and the panels show it with the function's
    // sign. The zero check precedes fn, since 1/0 would yield infinity.
    if (display.isEmpty() && !operacion.trimmed().isEmpty()) {
        // The first operand, taken back from its panel.
        const double v = A;
        if (zeroCheck && v == 0) {
            divisionByZero();
            return;
        }
        display = format(fn(v));
        operando1 = format(v);
        operacion = signText;
        op = None;
        clearOperands = true;
    } else if (op != None && !display.isEmpty()) {
        B = displayValue();
        if (zeroCheck && B == 0) {
            divisionByZero();
            return;
        }
        display = format(fn(B));
        B = 0;
    } else if (!display.isEmpty()) {
        A = displayValue();
        if (zeroCheck && A == 0) {
            divisionByZero();
            return;
        }
        display = format(fn(A));
        operando1 = format(A);
        operacion = signText;
        op = None;
        clearOperands = true;
    }
    newEntry = true;
}

static double inverseOf(double v)
{
    return 1.0 / v;
}

static double rootOf(double v)
{
    return std::sqrt(v);
}

void Calculadora::inverse()
{
    applyToNumber(inverseOf, QStringLiteral("1/x"), true);
}

void Calculadora::squareRoot()
{
    applyToNumber(rootOf, QStringLiteral("V¯"), false);
}

void Calculadora::toForeign(const Currency &c)
{
    if (display.isEmpty() || !c.isSet())
        return;
    const double x = displayValue();
    // Replaces a pending calculation: with a rate of 2, 10 becomes 20 and the panels show 10
    // between the two symbols. As op is None, an operation key afterwards starts from the
    // converted amount.
    A = x * c.rate;
    operando1 = format(x);
    operacion = c.ownSymbol;
    operacionNueva = c.foreignSymbol;
    display = format(A);
    op = None;
    newEntry = true;
    clearOperands = true;
}

void Calculadora::toOwn(const Currency &c)
{
    if (display.isEmpty() || !c.isSet())
        return;
    // Converting back divides by the rate, so zero has to be caught first: at a rate of 2, 20
    // becomes 10.
    if (c.rate == 0) {
        divisionByZero();
        return;
    }
    const double x = displayValue();
    A = x / c.rate;
    operando1 = format(x);
    operacion = c.foreignSymbol;
    operacionNueva = c.ownSymbol;
    display = format(A);
    op = None;
    newEntry = true;
    clearOperands = true;
}

bool Calculadora::typed(QChar c)
{
    if (c.isDigit()) {
        // isDigit() also accepts decimal digits of other scripts, and digitValue() turns them into
        // 0 to 9.
        digit(c.digitValue());
    } else if (c == QLatin1Char('.') || c == m_locale.decimalPoint().at(0)) {
        point();
    } else if (c == QLatin1Char('+')) {
        operation(Add);
    } else if (c == QLatin1Char('-')) {
        operation(Subtract);
    } else if (c == QLatin1Char('*')) {
        operation(Multiply);
    } else if (c == QLatin1Char('/')) {
        operation(Divide);
    } else if (c == QLatin1Char('%')) {
        operation(Percent);
    } else if (c == QLatin1Char('=')) {
        equals();
    } else if (c == QLatin1Char(' ')) {
        sign();
    } else if (c == QChar(8)) {
        backspace();
    } else {
        return false;
    }
    return true;
}
