#pragma once

#include <QLocale>
#include <QString>

// The desk calculator's arithmetic, keys and panels, without a window: the
// window shows these panels and forwards its keys. Evaluation runs left to
// right (8 + 2 × 3 = 30), as on a desk calculator.
class Calculadora
{
public:
    enum Operation { None = 0, Add = 1, Subtract = 2, Multiply = 3, Divide = 4, Percent = 5 };
    static constexpr int MaxDisplay = 23;

    struct Currency
    {
        QString ownName, foreignName, ownSymbol, foreignSymbol;
        double rate = 1.0;   // one own-currency unit in the foreign currency
        bool isSet() const { return !ownName.isEmpty() || !foreignName.isEmpty() || !ownSymbol.isEmpty() || !foreignSymbol.isEmpty(); }
    };

    explicit Calculadora(const QLocale &locale = QLocale());

    // Keys.
    void digit(int d);
    void point();
    void operation(Operation op);
    void equals();
    void sign();
    void clear();        // "CL"
    void clearAll();     // "CA"
    void backspace();
    void memoryStore();  // MS
    void memoryRecall(); // MR
    void memoryClear();  // MC
    void memoryAdd();
    void memorySubtract();
    void memoryMultiply();
    void memoryDivide();
    void constantStore();
    void constantRecall();
    void constantClear();
    void constantApply(Operation op);   // K+, K–, Kx, K/
    void inverse();      // 1/x
    void squareRoot();
    void toForeign(const Currency &c);
    void toOwn(const Currency &c);
    bool typed(QChar c); // a character typed on the keyboard; false when swallowed
    void enterNumber(double value);   // MR, KR, paste

    // The value of the display (0 when empty) and the panels.
    double value() const;
    QString display, operando1, operacion, operando2, operacionNueva, memoria, constante;
    QString memoriaHint, constanteHint;

    double M = 0, K = 0, A = 0, B = 0;
    Operation op = None;
    bool newEntry = true, clearOperands = false, showPending = false;
    bool memorySet = false, constantSet = false;

    QString format(double v) const;
    static QString signOf(Operation op);

private:
    void beforeEntry();
    bool compute();      // false after a division by zero
    void divisionByZero();
    double displayValue() const;
    void applyToNumber(double (*fn)(double), const QString &signText, bool zeroCheck);
    void setMemoryShown();
    void memoryApply(Operation kind);
    void setConstantShown();

    QLocale m_locale;
};
