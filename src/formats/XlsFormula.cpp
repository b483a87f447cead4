/*
 * Turns typed formulas into the postfix token bytes a workbook stores, turns these back into text,
 * and computes them. Compiler parses by recursive descent and appends an operator after its
 * operands; formulaText and Evaluator step through the bytes with Tokens::size and keep a stack,
 * one of strings, the other of values. recalculate finds which formulas wait for which, evaluates
 * them in that order and writes the results into the cells, where later formulas read them.
 * References to other sheets go through book.externSheets, and a formula the Evaluator cannot
 * handle keeps its stored result.
 */
#include "formats/XlsFormula.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <functional>
#include <numeric>

namespace Xls {

namespace {

quint16 u16(const QByteArray &b, qsizetype at)
{
    // Reading past the end gives 0 instead of failing. A zero can therefore be a real value or
    // missing bytes; code that must know the difference asks Tokens::size first.
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

void put16(QByteArray &b, int v)
{
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}

void set16(QByteArray &b, qsizetype at, int v)
{
    // Overwrites two bytes in place without a range test, so the position must lie inside a token
    // whose length Tokens::size has confirmed.
    qToLittleEndian<quint16>(quint16(v), b.data() + at);
}

// The functions this program computes, with their number in the format, their argument counts and
// which arguments take references (R) rather than values (V); "+" repeats the last kind.
struct Function
{
    // The name is matched without regard to case when compiling and written as it stands here when
    // a formula is shown.
    const char *name;
    int index;
    // Equal limits also decide how a call is stored: such a function is written without an
    // argument count, and readers take the count from minArgs.
    int minArgs, maxArgs;
    const char *kinds;
};

// Entries are found by name or by index, so their order is free. A new function needs a row here
// and a case in Evaluator::call; without the case it compiles, but evaluating it raises Unknown
// and the cell keeps its stored value.
const Function Functions[] = {
    {"COUNT", 0, 0, 30, "R+"},      {"IF", 1, 2, 3, "VRR"},        {"ISNA", 2, 1, 1, "V"},
    {"ISERROR", 3, 1, 1, "V"},      {"SUM", 4, 0, 30, "R+"},       {"AVERAGE", 5, 1, 30, "R+"},
    {"MIN", 6, 1, 30, "R+"},        {"MAX", 7, 1, 30, "R+"},       {"ROW", 8, 0, 1, "R"},
    {"COLUMN", 9, 0, 1, "R"},       {"NA", 10, 0, 0, ""},          {"PI", 19, 0, 0, ""},
    {"SQRT", 20, 1, 1, "V"},        {"ABS", 24, 1, 1, "V"},        {"INT", 25, 1, 1, "V"},
    {"SIGN", 26, 1, 1, "V"},        {"ROUND", 27, 2, 2, "VV"},     {"INDEX", 29, 2, 4, "RVVV"},
    {"REPT", 30, 2, 2, "VV"},       {"MID", 31, 3, 3, "VVV"},      {"LEN", 32, 1, 1, "V"},
    {"VALUE", 33, 1, 1, "V"},       {"TRUE", 34, 0, 0, ""},        {"FALSE", 35, 0, 0, ""},
    {"AND", 36, 1, 30, "R+"},       {"OR", 37, 1, 30, "R+"},       {"NOT", 38, 1, 1, "V"},
    {"MOD", 39, 2, 2, "VV"},        {"MATCH", 64, 2, 3, "VRR"},    {"DATE", 65, 3, 3, "VVV"},
    {"DAY", 67, 1, 1, "V"},         {"MONTH", 68, 1, 1, "V"},      {"YEAR", 69, 1, 1, "V"},
    {"NOW", 74, 0, 0, ""},          {"HLOOKUP", 101, 3, 4, "VRRV"}, {"VLOOKUP", 102, 3, 4, "VRRV"},
    {"LOWER", 112, 1, 1, "V"},      {"UPPER", 113, 1, 1, "V"},     {"LEFT", 115, 1, 2, "VV"},
    {"RIGHT", 116, 1, 2, "VV"},     {"TRIM", 118, 1, 1, "V"},      {"ISTEXT", 127, 1, 1, "V"},
    {"ISNUMBER", 128, 1, 1, "V"},   {"ISBLANK", 129, 1, 1, "V"},   {"COUNTA", 169, 0, 30, "R+"},
    {"PRODUCT", 183, 1, 30, "R+"},  {"ROUNDUP", 212, 2, 2, "VV"},  {"ROUNDDOWN", 213, 2, 2, "VV"},
    {"TODAY", 221, 0, 0, ""},       {"CONCATENATE", 336, 1, 30, "V+"}, {"POWER", 337, 2, 2, "VV"},
    {"SUMIF", 345, 2, 3, "RVR"},    {"COUNTIF", 346, 2, 2, "RV"},
};

const Function *functionByName(const QString &name)
{
    for (const Function &f : Functions)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const Function *functionByIndex(int index)
{
    for (const Function &f : Functions)
        if (f.index == index)
            return &f;
    return nullptr;
}

bool takesReference(const Function &f, int argument)
{
    // For "R+" the argument 0 reads R directly, argument 1 lands on the plus sign and steps back
    // to R, and argument 7 lies past the end and does the same. For "VRR" arguments 1 and 2 take
    // references and argument 0 does not.
    const int n = int(std::strlen(f.kinds));
    if (n == 0)
        return false;
    char k = argument < n ? f.kinds[argument] : f.kinds[n - 1];
    if (k == '+')
        k = f.kinds[n - 2];
    if (argument >= n && f.kinds[n - 1] == '+')
        k = f.kinds[n - 2];
    return k == 'R';
}

// Token codes, by their base (reference) class.
enum Ptg : quint8 {
    // Names without a number count up from the one before, so the order is part of the format:
    // PtgSub is 0x04 and PtgStr 0x17. Tokens::size also relies on PtgAdd to PtgMissArg being one
    // unbroken run, and formulaText indexes its operator texts from PtgAdd.
    PtgExp = 0x01, PtgAdd = 0x03, PtgSub, PtgMul, PtgDiv, PtgPower, PtgConcat, PtgLT, PtgLE, PtgEQ, PtgGE, PtgGT, PtgNE,
    PtgIsect, PtgUnion, PtgRange, PtgUplus, PtgUminus, PtgPercent, PtgParen, PtgMissArg, PtgStr, PtgAttr = 0x19,
    PtgErr = 0x1C, PtgBool, PtgInt, PtgNum, PtgArray = 0x20, PtgFunc, PtgFuncVar, PtgName, PtgRef, PtgArea, PtgMemArea,
    PtgMemErr, PtgMemNoMem, PtgMemFunc, PtgRefErr, PtgAreaErr, PtgRefN, PtgAreaN, PtgNameX = 0x39, PtgRef3d, PtgArea3d,
    PtgRefErr3d, PtgAreaErr3d
};

// Areas as damaged files may store them, last before first, put in order.
Range ordered(Range r)
{
    if (r.firstRow > r.lastRow)
        std::swap(r.firstRow, r.lastRow);
    if (r.firstColumn > r.lastColumn)
        std::swap(r.firstColumn, r.lastColumn);
    return r;
}

quint8 baseOf(quint8 t)
{
    // References, functions and the like exist in three classes 0x20 apart. 0x44 and 0x64 both
    // fold to 0x24, PtgRef; adding 0x20 to a base code gives the value class.
    return t >= 0x20 ? quint8((t & 0x1F) | 0x20) : t;
}

// Every entry of a map keyed by (row, column) inside a range, in row order, jumping over the columns
// outside it; stops when visit returns false.
template <class Map, class Visit>
void forEachInRange(const Map &map, const Range &r, Visit visit)
{
    // The range must have its first corner before its last, otherwise the start could lie beyond
    // the end and the loop would miss its stop. Callers with areas from tokens pass them through
    // ordered first.
    auto it = map.lowerBound({r.firstRow, r.firstColumn});
    const auto end = map.upperBound({r.lastRow, r.lastColumn});
    while (it != end) {
        const int row = it.key().first;
        if (it.key().second < r.firstColumn) {
            it = map.lowerBound({row, r.firstColumn});
            continue;
        }
        if (it.key().second > r.lastColumn) {
            // From B2:C4 a stored F2 leads straight to the first entry at or after B3. The jump
            // cannot pass the end: in the last row no column beyond lastColumn comes before it, so
            // row + 1 is still inside the range.
            it = map.lowerBound({row + 1, r.firstColumn});
            continue;
        }
        // The visitor receives the iterator, so it can use key and value, but it must not insert
        // into or remove from this map while the walk goes on.
        if (!visit(it))
            return;
        ++it;
    }
}

} // namespace

namespace Tokens {

qsizetype size(const QByteArray &tokens, qsizetype at)
{
    if (at >= tokens.size())
        return -1;
    // The result covers the code byte and its operands. It is -1 for an unknown code and for a
    // token cut off by the end, so after a positive result callers can read the operands without
    // further tests.
    const quint8 t = quint8(tokens.at(at));
    qsizetype n = -1;
    switch (baseOf(t)) {
    case PtgExp: n = 5; break;
    case PtgStr: {
        if (at + 3 > tokens.size())
            return -1;
        // The count is in characters, and bit 0 of the next byte says whether they take two bytes.
        // Three wide characters make 3 + 3 * 2 = 9 bytes, three narrow ones 6.
        const int count = quint8(tokens.at(at + 1));
        n = 3 + count * ((tokens.at(at + 2) & 1) ? 2 : 1);
        break;
    }
    case PtgAttr: {
        if (at + 4 > tokens.size())
            return -1;
        // With bit 0x04 a table of two-byte entries follows, one more than the stored number: a 2
        // there gives 4 + 3 * 2 = 10 bytes. The other forms are four bytes long.
        n = (tokens.at(at + 1) & 0x04) ? 4 + (qsizetype(u16(tokens, at + 2)) + 1) * 2 : 4;
        break;
    }
    case PtgErr: case PtgBool: n = 2; break;
    case PtgInt: n = 3; break;
    case PtgNum: n = 9; break;
    case PtgArray: n = 8; break;
    case PtgFunc: n = 3; break;
    case PtgFuncVar: n = 4; break;
    case PtgName: n = 5; break;
    case PtgRef: case PtgRefErr: case PtgRefN: n = 5; break;
    case PtgArea: case PtgAreaErr: case PtgAreaN: n = 9; break;
    case PtgMemArea: case PtgMemErr: case PtgMemNoMem: n = 7; break;
    case PtgMemFunc: n = 3; break;
    case PtgNameX: case PtgRef3d: case PtgRefErr3d: n = 7; break;
    case PtgArea3d: case PtgAreaErr3d: n = 11; break;
    default:
        // The plain operators, the parenthesis and the missing argument are a code byte alone.
        // Other codes have no known length, and since the next token cannot be found without it,
        // walking stops there.
        n = (t >= PtgAdd && t <= PtgMissArg) ? 1 : -1;
        break;
    }
    return n > 0 && at + n <= tokens.size() ? n : -1;
}

// Shared formulas store relative parts as signed distances from the using cell; this writes out
// real positions for one cell. Ordinary references and other tokens are copied as they are.
QByteArray sharedToCell(const QByteArray &shared, int row, int column)
{
    QByteArray out = shared;
    for (qsizetype at = 0; at < out.size();) {
        const qsizetype n = size(out, at);
        if (n < 0)
            break;
        const quint8 t = quint8(out.at(at));
        const auto fix = [&](qsizetype rowAt, qsizetype columnAt) {
            const quint16 c = u16(out, columnAt);
            int r = u16(out, rowAt);
            int col = c & 0xFF;
            // Distances wrap around the sheet's edge. A row field of 0xFFFF is -1, so in row 5 it
            // gives row 4, and in row 0 it gives row 65535. Columns do the same in 8 bits: 0xFE
            // seen from column 0 is column 254.
            if (c & 0x8000)
                r = (row + qint16(r)) & 0xFFFF;
            if (c & 0x4000)
                col = (column + qint8(col)) & 0xFF;
            set16(out, rowAt, r);
            // The two upper bits, which mark row and column as relative, go back unchanged, so the
            // result can still be copied or moved later.
            set16(out, columnAt, (c & 0xC000) | col);
        };
        if (baseOf(t) == PtgRefN) {
            // PtgRefN lies 8 above PtgRef and has the same length. Subtracting the difference
            // keeps the class: 0x4C becomes 0x44.
            out[at] = char(t - (PtgRefN - PtgRef));
            fix(at + 1, at + 3);
        } else if (baseOf(t) == PtgAreaN) {
            out[at] = char(t - (PtgAreaN - PtgArea));
            fix(at + 1, at + 5);
            fix(at + 3, at + 7);
        }
        at += n;
    }
    return out;
}

// Shifts the relative parts by a distance, as copying a formula does; absolute parts stay. A token
// never changes its length, so the walk over out goes on undisturbed while it is edited.
QByteArray moved(const QByteArray &tokens, int rows, int columns)
{
    QByteArray out = tokens;
    for (qsizetype at = 0; at < out.size();) {
        const qsizetype n = size(out, at);
        if (n < 0)
            break;
        const quint8 t = quint8(out.at(at));
        bool off = false;
        const auto fix = [&](qsizetype rowAt, qsizetype columnAt) {
            const quint16 c = u16(out, columnAt);
            int r = u16(out, rowAt);
            int col = c & 0xFF;
            if (c & 0x8000)
                r += rows;
            if (c & 0x4000)
                col += columns;
            // Unlike sharedToCell this does not wrap. A1 moved up by one row would have row -1, so
            // the whole reference turns into an error token.
            if (r < 0 || r >= MaxRows || col < 0 || col >= MaxColumns) {
                off = true;
                return;
            }
            set16(out, rowAt, r);
            set16(out, columnAt, (c & 0xC000) | col);
        };
        const quint8 base = baseOf(t);
        // The class distance, 0x00, 0x20 or 0x40, is put back onto the error code, so a
        // value-class 0x44 becomes 0x4A.
        const quint8 cls = t - base;
        if (base == PtgRef) {
            fix(at + 1, at + 3);
            if (off)
                out[at] = char(PtgRefErr + cls);
        } else if (base == PtgArea) {
            // An area stores both rows before both columns, so the first corner is at 1 and 5 and
            // the last at 3 and 7. If one corner leaves the sheet the entire area becomes an
            // error, even if the other corner has been written already.
            fix(at + 1, at + 5);
            fix(at + 3, at + 7);
            if (off)
                out[at] = char(PtgAreaErr + cls);
        } else if (base == PtgRef3d) {
            // The sheet entry sits in bytes 1 and 2 and is left alone, so positions start two
            // bytes later than in a plain reference.
            fix(at + 3, at + 5);
            if (off)
                out[at] = char(PtgRefErr3d + cls);
        } else if (base == PtgArea3d) {
            fix(at + 3, at + 7);
            fix(at + 5, at + 9);
            if (off)
                out[at] = char(PtgAreaErr3d + cls);
        }
        at += n;
    }
    return out;
}

} // namespace Tokens

// ---------------------------------------------------------------------------------------------
// Compiling typed text

namespace {

QString sheetPrefix(const Workbook &book, int entry)
{
    // An entry that is missing, reversed or beyond the sheets reads as #REF!. deleteSheet leaves
    // (-1, -1) in such entries, which ends up here.
    const auto e = book.externSheets.value(entry, qMakePair(-1, -1));
    if (e.first < 0 || e.second < e.first || e.second >= book.sheets.size())
        return QStringLiteral("#REF!");
    const auto quoted = [](const QString &name) {
        // A name is left bare only if it starts with something other than a digit and holds
        // letters, digits, underscores and dots. Others are quoted with inner apostrophes doubled:
        // Bob's data becomes 'Bob''s data'.
        bool plain = !name.isEmpty() && !name.at(0).isDigit();
        for (QChar c : name)
            plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'));
        return plain ? name : QLatin1Char('\'') + QString(name).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    QString text = book.sheets.at(e.first).name;
    if (e.second != e.first)
        text += QLatin1Char(':') + book.sheets.at(e.second).name;
    // The span is quoted as one piece. Its colon is not a plain character, so two sheets give
    // 'Sheet1:Sheet3', a form sheetReference splits again.
    return quoted(text);
}

// One method per level of precedence, the loosest first: comparison, concat, additive,
// multiplicative, power, unary, primary. Each method consumes text at m_at and appends tokens to
// m_out, and an error leaves through an exception that run catches. An object serves for one
// formula.
class Compiler
{
public:
    Compiler(const QString &text, Workbook &book) : m_text(text), m_book(book) {}

    bool run(QByteArray &out, QString *error)
    {
        try {
            skipSpace();
            comparison();
            skipSpace();
            if (m_at < m_text.size())
                fail(QStringLiteral("unexpected \"%1\"").arg(m_text.mid(m_at, 10)));
        } catch (const QString &why) {
            if (error)
                *error = why;
            return false;
        }
        // The caller's bytes are replaced only after the whole text has been read, so a failed
        // compile leaves them as they were.
        out = m_out;
        return true;
    }

private:
    [[noreturn]] void fail(const QString &why) { throw why; }

    void skipSpace()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace())
            ++m_at;
    }

    // Skips spaces even when the text does not match, and consumes the text when it does. Near the
    // end mid returns fewer characters, which then simply fail to match.
    bool accept(const QString &s)
    {
        skipSpace();
        if (m_text.mid(m_at, s.size()).compare(s, Qt::CaseInsensitive) == 0) {
            m_at += s.size();
            return true;
        }
        return false;
    }

    // Gives a null character at the end of the text and does not skip spaces, so callers that
    // allow them call skipSpace first.
    QChar peek(int ahead = 0) const { return m_at + ahead < m_text.size() ? m_text.at(m_at + ahead) : QChar(); }

    struct Operator
    {
        const char *text;
        quint8 ptg;
    };

    // One level of left-associative binary operators over the next level's operands; the operators
    // are tried in the order given, so a longer one must come before its prefix.
    template <class Next>
    void binaryLevel(Next next, std::initializer_list<Operator> operators)
    {
        // Writing the operator after its second operand gives postfix order and left association:
        // 1-2-3 becomes 1 2 - 3 -, which is (1-2)-3.
        next();
        for (;;) {
            // The search has a side effect: accept consumes the operator it finds, and find_if
            // stops at that one. If < were tried before <=, the = would be left behind for the
            // next operand.
            const auto found = std::find_if(operators.begin(), operators.end(),
                                            [this](const Operator &o) { return accept(QString::fromLatin1(o.text)); });
            if (found == operators.end())
                return;
            next();
            m_out.append(char(found->ptg));
        }
    }

    void comparison()
    {
        binaryLevel([this] { concat(); }, {{"<>", PtgNE}, {"<=", PtgLE}, {">=", PtgGE}, {"=", PtgEQ}, {"<", PtgLT}, {">", PtgGT}});
    }

    void concat() { binaryLevel([this] { additive(); }, {{"&", PtgConcat}}); }

    void additive() { binaryLevel([this] { multiplicative(); }, {{"+", PtgAdd}, {"-", PtgSub}}); }

    void multiplicative() { binaryLevel([this] { power(); }, {{"*", PtgMul}, {"/", PtgDiv}}); }

    // Operators of this level also group from the left, so 2^3^2 is 64. Signs belong to the
    // operands below, so -2^2 is 4, as is usual in spreadsheets.
    void power() { binaryLevel([this] { unary(); }, {{"^", PtgPower}}); }

    void unary()
    {
        // Calling itself allows several signs in a row. The sign is written after its operand, and
        // because percent is taken in the inner branch, -50% becomes 50, percent, minus.
        if (accept(QStringLiteral("-"))) {
            unary();
            m_out.append(char(PtgUminus));
        } else if (accept(QStringLiteral("+"))) {
            unary();
            m_out.append(char(PtgUplus));
        } else {
            primary();
            while (accept(QStringLiteral("%")))
                m_out.append(char(PtgPercent));
        }
    }

    // A cell reference "A1", "$A$1" at the current position; false (position kept) when there is none.
    bool cellReference(int &row, int &column, bool &rowRelative, bool &columnRelative)
    {
        qsizetype at = m_at;
        columnRelative = true;
        if (at < m_text.size() && m_text.at(at) == QLatin1Char('$')) {
            columnRelative = false;
            ++at;
        }
        const qsizetype letters = at;
        while (at < m_text.size() && m_text.at(at).isLetter() && m_text.at(at).unicode() < 128)
            ++at;
        // Column names have at most three letters here and row numbers at most five digits, enough
        // for IV65536. Longer runs are treated as something else, such as a function name.
        if (at == letters || at - letters > 3)
            return false;
        column = columnIndex(m_text.mid(letters, at - letters));
        rowRelative = true;
        if (at < m_text.size() && m_text.at(at) == QLatin1Char('$')) {
            rowRelative = false;
            ++at;
        }
        const qsizetype digits = at;
        while (at < m_text.size() && m_text.at(at).isDigit())
            ++at;
        if (at == digits || at - digits > 5)
            return false;
        // A letter, digit, underscore or opening parenthesis right after the digits means that a
        // longer name or a call was found, as in LOG10(, so it is no reference.
        if (at < m_text.size() && (m_text.at(at).isLetterOrNumber() || m_text.at(at) == QLatin1Char('_')
                                   || m_text.at(at) == QLatin1Char('(')))
            return false;
        row = m_text.mid(digits, at - digits).toInt() - 1;
        // Something shaped like a reference but outside the sheet, A0 for instance with row -1,
        // ends the compile with a message instead of returning false, which would lead to a
        // misleading complaint about an unknown name.
        if (column < 0 || column >= MaxColumns || row < 0 || row >= MaxRows)
            fail(QStringLiteral("reference outside the sheet: %1").arg(m_text.mid(m_at, at - m_at)));
        m_at = at;
        return true;
    }

    static int columnField(int column, bool rowRelative, bool columnRelative)
    {
        // The column takes the low byte and the two relative marks the top bits: $C5 has column 2
        // and a relative row, which gives 0x8002.
        return column | (columnRelative ? 0x4000 : 0) | (rowRelative ? 0x8000 : 0);
    }

    int sheetIndex(const QString &name) const
    {
        for (int i = 0; i < m_book.sheets.size(); ++i)
            if (m_book.sheets.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // "Sheet1!", "'My sheet'!", "Sheet1:Sheet3!" before a reference; -1 when there is none.
    int sheetReference()
    {
        // Remembered so that a quoted part not followed by an exclamation mark can be given back;
        // the caller then goes on as if nothing had been read.
        const qsizetype start = m_at;
        QString names;
        if (peek() == QLatin1Char('\'')) {
            ++m_at;
            while (m_at < m_text.size()) {
                if (m_text.at(m_at) == QLatin1Char('\'')) {
                    // Two apostrophes in a row stand for one inside the name, a single one ends
                    // it. This undoes what sheetPrefix writes.
                    if (peek(1) == QLatin1Char('\'')) {
                        names += QLatin1Char('\'');
                        m_at += 2;
                        continue;
                    }
                    break;
                }
                names += m_text.at(m_at++);
            }
            if (peek() != QLatin1Char('\'') || peek(1) != QLatin1Char('!')) {
                m_at = start;
                return -1;
            }
            m_at += 2;
        } else {
            // Scans with a position of its own, because most texts that get here are cells or
            // functions: A1:B2 runs to its end without an exclamation mark and m_at stays where it
            // was.
            qsizetype at = m_at;
            while (at < m_text.size() && (m_text.at(at).isLetterOrNumber() || m_text.at(at) == QLatin1Char('_')
                                          || m_text.at(at) == QLatin1Char('.') || m_text.at(at) == QLatin1Char(':')))
                ++at;
            if (at == m_at || at >= m_text.size() || m_text.at(at) != QLatin1Char('!'))
                return -1;
            names = m_text.mid(m_at, at - m_at);
            m_at = at + 1;
        }
        // One or two names are accepted, found without regard to case. Splitting at the colon also
        // works for quoted spans, since validSheetName allows no colon in a name.
        const QStringList parts = names.split(QLatin1Char(':'));
        const int first = sheetIndex(parts.first());
        const int last = parts.size() > 1 ? sheetIndex(parts.at(1)) : first;
        if (first < 0 || last < 0 || parts.size() > 2)
            fail(QStringLiteral("no sheet named %1").arg(names));
        // The sheets are put in order before the entry is requested: Sheet3:Sheet1 means the same
        // as Sheet1:Sheet3, and readers take a reversed entry for #REF!.
        return m_book.externSheet(std::min(first, last), std::max(first, last));
    }

    void primary()
    {
        skipSpace();
        const QChar c = peek();
        if (c.isNull())
            fail(QStringLiteral("the formula ends too soon"));
        if (c == QLatin1Char('(')) {
            ++m_at;
            comparison();
            if (!accept(QStringLiteral(")")))
                fail(QStringLiteral("a \")\" is missing"));
            // The tokens are already in the right order, so this one changes nothing in the
            // result. It is stored so that formulaText can show the parentheses as typed; it adds
            // none by itself.
            m_out.append(char(PtgParen));
            return;
        }
        if (c == QLatin1Char('"')) {
            QString s;
            ++m_at;
            for (;;) {
                if (m_at >= m_text.size())
                    fail(QStringLiteral("a text is not closed"));
                if (m_text.at(m_at) == QLatin1Char('"')) {
                    if (peek(1) == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        m_at += 2;
                        continue;
                    }
                    ++m_at;
                    break;
                }
                s += m_text.at(m_at++);
            }
            // The length is stored in a single byte, which is why 255 is the limit.
            if (s.size() > 255)
                fail(QStringLiteral("a text in a formula holds at most 255 characters"));
            m_out.append(char(PtgStr)).append(char(s.size()));
            // One character above 0xFF makes the whole text wide, at two bytes per character. The
            // flag byte comes before the characters, so this has to be settled before any is
            // written.
            bool wide = false;
            for (QChar ch : s)
                wide = wide || ch.unicode() > 0xFF;
            m_out.append(char(wide ? 1 : 0));
            for (QChar ch : s) {
                if (wide)
                    put16(m_out, ch.unicode());
                else
                    m_out.append(char(ch.unicode()));
            }
            return;
        }
        if (c == QLatin1Char('#')) {
            for (quint8 code : {Error::Null, Error::Div0, Error::Value, Error::Ref, Error::Name, Error::Num, Error::NA}) {
                if (accept(Error{code}.text())) {
                    m_out.append(char(PtgErr)).append(char(code));
                    return;
                }
            }
            fail(QStringLiteral("unknown error value"));
        }
        if (c.isDigit() || (c == QLatin1Char('.') && peek(1).isDigit())) {
            // A number, unless it is a row range such as 1:3 (not offered).
            qsizetype at = m_at;
            while (at < m_text.size() && (m_text.at(at).isDigit() || m_text.at(at) == QLatin1Char('.')))
                ++at;
            if (at < m_text.size() && (m_text.at(at) == QLatin1Char('e') || m_text.at(at) == QLatin1Char('E'))) {
                // The exponent is taken only if a digit follows the e and an optional sign. In 2E
                // the number ends after the 2 and the E is reported as unexpected.
                qsizetype e = at + 1;
                if (e < m_text.size() && (m_text.at(e) == QLatin1Char('+') || m_text.at(e) == QLatin1Char('-')))
                    ++e;
                if (e < m_text.size() && m_text.at(e).isDigit()) {
                    at = e;
                    while (at < m_text.size() && m_text.at(at).isDigit())
                        ++at;
                }
            }
            bool ok = false;
            const double v = m_text.mid(m_at, at - m_at).toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("not a number: %1").arg(m_text.mid(m_at, at - m_at)));
            m_at = at;
            // Whole numbers from 0 to 65535 take the three-byte form, others nine bytes as a
            // double. The sign is not part of the number: -5 is the integer 5 followed by a minus
            // token.
            if (v >= 0 && v <= 65535 && v == std::floor(v)) {
                m_out.append(char(PtgInt));
                put16(m_out, int(v));
            } else {
                m_out.append(char(PtgNum));
                char raw[8];
                quint64 bits;
                std::memcpy(&bits, &v, 8);
                qToLittleEndian<quint64>(bits, raw);
                m_out.append(raw, 8);
            }
            return;
        }
        // A reference, possibly on another sheet.
        const int entry = sheetReference();
        // An entry of -1 means the formula's own sheet. The cell must come directly after the
        // exclamation mark, as neither helper skips spaces.
        int row, column, row2, column2;
        bool rr, cr, rr2, cr2;
        if (cellReference(row, column, rr, cr)) {
            if (peek() == QLatin1Char(':')) {
                const qsizetype colon = m_at;
                ++m_at;
                if (!cellReference(row2, column2, rr2, cr2)) {
                    m_at = colon;
                    fail(QStringLiteral("a range needs two cells"));
                }
                // Areas are kept with the first row and column before the last.
                if (row2 < row) {
                    // Each relative mark travels with its own row or column. B$3:A1 becomes A$...
                    // in no other way than through this exchange: rows and columns are ordered
                    // independently, so the first corner may combine parts of both typed cells.
                    std::swap(row, row2);
                    std::swap(rr, rr2);
                }
                if (column2 < column) {
                    std::swap(column, column2);
                    std::swap(cr, cr2);
                }
                // References start in the value class, 0x45 for an area; the argument loop below
                // may turn them back to the reference class when they are a direct argument.
                m_out.append(char(entry >= 0 ? PtgArea3d + 0x20 : PtgArea + 0x20));
                if (entry >= 0)
                    put16(m_out, entry);
                put16(m_out, row);
                put16(m_out, row2);
                put16(m_out, columnField(column, rr, cr));
                put16(m_out, columnField(column2, rr2, cr2));
                return;
            }
            m_out.append(char(entry >= 0 ? PtgRef3d + 0x20 : PtgRef + 0x20));
            if (entry >= 0)
                put16(m_out, entry);
            put16(m_out, row);
            put16(m_out, columnField(column, rr, cr));
            return;
        }
        if (entry >= 0)
            fail(QStringLiteral("a sheet name needs a cell after it"));
        // A function or a truth value.
        qsizetype at = m_at;
        while (at < m_text.size() && (m_text.at(at).isLetterOrNumber() || m_text.at(at) == QLatin1Char('.')
                                      || m_text.at(at) == QLatin1Char('_')))
            ++at;
        const QString name = m_text.mid(m_at, at - m_at);
        if (name.isEmpty())
            fail(QStringLiteral("unexpected \"%1\"").arg(c));
        m_at = at;
        skipSpace();
        // TRUE and FALSE count as values only without a parenthesis; TRUE() goes through the
        // function table instead.
        if (peek() != QLatin1Char('(')) {
            if (name.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                m_out.append(char(PtgBool)).append(char(name.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0));
                return;
            }
            fail(QStringLiteral("unknown name: %1").arg(name));
        }
        const Function *f = functionByName(name);
        if (!f)
            fail(QStringLiteral("unknown function: %1").arg(name));
        ++m_at;
        int count = 0;
        skipSpace();
        if (peek() == QLatin1Char(')')) {
            ++m_at;
        } else {
            for (;;) {
                skipSpace();
                // Where this argument's tokens begin, needed to recognise an argument made of one
                // token.
                const qsizetype start = m_out.size();
                if (peek() == QLatin1Char(',') || peek() == QLatin1Char(';') || peek() == QLatin1Char(')'))
                    m_out.append(char(PtgMissArg));
                else
                    comparison();
                // A bare reference given where the function takes one keeps the reference class.
                const qsizetype n = Tokens::size(m_out, start);
                // If the first token is as long as the entire argument, nothing else was written.
                // SUM(A1:B2) thus changes 0x45 to 0x25, while SUM((A1:B2)) ends with a parenthesis
                // token and keeps the value class. Evaluator folds the class away; it matters to
                // whoever reads the stored bytes.
                if (n == m_out.size() - start && takesReference(*f, count)) {
                    const quint8 b = baseOf(quint8(m_out.at(start)));
                    if (b == PtgRef || b == PtgArea || b == PtgRef3d || b == PtgArea3d)
                        m_out[start] = char(b);
                }
                ++count;
                if (accept(QStringLiteral(",")) || accept(QStringLiteral(";")))
                    continue;
                if (accept(QStringLiteral(")")))
                    break;
                fail(QStringLiteral("a \")\" is missing after the arguments of %1").arg(name));
            }
        }
        if (count < f->minArgs || count > f->maxArgs)
            fail(QStringLiteral("%1 takes %2 to %3 arguments").arg(QLatin1String(f->name)).arg(f->minArgs).arg(f->maxArgs));
        // With a fixed number of arguments the count is not stored and is read back from the
        // table. Changing the limits of an existing function can therefore change how formulas
        // already stored with it are read.
        if (f->minArgs == f->maxArgs) {
            m_out.append(char(PtgFunc + 0x20));
            put16(m_out, f->index);
        } else {
            m_out.append(char(PtgFuncVar + 0x20)).append(char(count));
            put16(m_out, f->index);
        }
    }

    // A reference, so the text has to outlive the compiler; compileFormula keeps it in a local
    // variable for that time.
    const QString &m_text;
    Workbook &m_book;
    qsizetype m_at = 0;
    QByteArray m_out;
};

QString refText(int row, quint16 columnField)
{
    // A missing relative mark means a dollar sign. Row 4 with the field 0x8002 reads $C5: the row
    // is relative, column 2 is not, and rows are shown counting from one.
    const bool rowRelative = columnField & 0x8000, columnRelative = columnField & 0x4000;
    return (columnRelative ? QString() : QStringLiteral("$")) + columnName(columnField & 0xFF)
           + (rowRelative ? QString() : QStringLiteral("$")) + QString::number(row + 1);
}

double float64(const QByteArray &d, qsizetype at)
{
    double v;
    // No range test here, unlike u16: the eight bytes must be known to be there, which the token
    // length 9 of PtgNum ensures.
    const quint64 bits = qFromLittleEndian<quint64>(d.constData() + at);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QString numberText(double v)
{
    // Fifteen digits hide the rounding of binary fractions: 0.1+0.2 joined to a text reads 0.3.
    return QString::number(v, 'g', 15);
}

} // namespace

bool compileFormula(const QString &text, Workbook &book, QByteArray &tokens, QString *error)
{
    QString body = text.trimmed();
    // One equals sign is removed, and typed text without it compiles as well. A second one reaches
    // primary and is refused.
    if (body.startsWith(QLatin1Char('=')))
        body.remove(0, 1);
    return Compiler(body, book).run(tokens, error);
}

QString formulaText(const QByteArray &tokens, const Workbook &book)
{
    QStringList stack;
    const auto pop = [&stack]() { return stack.isEmpty() ? QString() : stack.takeLast(); };
    for (qsizetype at = 0; at < tokens.size();) {
        const qsizetype n = Tokens::size(tokens, at);
        // A token that cannot be read ends the text early; what has been built so far is shown, or
        // #VALUE! if there is nothing.
        if (n < 0)
            return stack.isEmpty() ? QStringLiteral("#VALUE!") : stack.join(QLatin1Char(' '));
        const quint8 t = quint8(tokens.at(at));
        // Indexed by the distance from PtgAdd, so the sequence has to follow the enum up to
        // PtgRange. PtgLE is 0x0A, and 0x0A - 0x03 = 7 finds "<=".
        static const char *const ops[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
        switch (baseOf(t)) {
        case PtgAdd: case PtgSub: case PtgMul: case PtgDiv: case PtgPower: case PtgConcat: case PtgLT: case PtgLE:
        case PtgEQ: case PtgGE: case PtgGT: case PtgNE: case PtgIsect: case PtgUnion: case PtgRange: {
            // The second operand was pushed last, so it comes off first. The two initialisers run
            // from left to right, which makes the order dependable.
            const QString b = pop(), a = pop();
            stack << a + QLatin1String(ops[t - PtgAdd]) + b;
            break;
        }
        case PtgUplus: stack << QLatin1Char('+') + pop(); break;
        case PtgUminus: stack << QLatin1Char('-') + pop(); break;
        case PtgPercent: stack << pop() + QLatin1Char('%'); break;
        case PtgParen: stack << QLatin1Char('(') + pop() + QLatin1Char(')'); break;
        case PtgMissArg: stack << QString(); break;
        case PtgStr: {
            const int count = quint8(tokens.at(at + 1));
            const bool wide = tokens.at(at + 2) & 1;
            QString s;
            for (int i = 0; i < count; ++i)
                s += wide ? QChar(u16(tokens, at + 3 + 2 * i)) : QChar(quint8(tokens.at(at + 3 + i)));
            stack << QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            break;
        }
        case PtgAttr:
            if (tokens.at(at + 1) & 0x10)   // a SUM of one argument
                stack << QStringLiteral("SUM(") + pop() + QLatin1Char(')');
            break;
        case PtgErr: stack << Error{quint8(tokens.at(at + 1))}.text(); break;
        case PtgBool: stack << (tokens.at(at + 1) ? QStringLiteral("TRUE") : QStringLiteral("FALSE")); break;
        case PtgInt: stack << QString::number(u16(tokens, at + 1)); break;
        // Writes the shortest text that reads back as the same double, so a constant does not lose
        // digits when a shown formula is compiled again.
        case PtgNum: stack << QString::number(float64(tokens, at + 1), 'g', QLocale::FloatingPointShortest); break;
        case PtgArray: stack << QStringLiteral("{…}"); break;
        case PtgFunc: case PtgFuncVar: {
            const bool variable = baseOf(t) == PtgFuncVar;
            // The top bits of index and count are flags and are masked off. A fixed function
            // missing from the table has an unknown count, so it is shown without arguments.
            const int index = u16(tokens, at + (variable ? 2 : 1)) & 0x7FFF;
            const Function *f = functionByIndex(index);
            const int count = variable ? quint8(tokens.at(at + 1)) & 0x7F : (f ? f->minArgs : 0);
            QStringList args;
            for (int i = 0; i < count; ++i)
                args.prepend(pop());
            QString name = f ? QLatin1String(f->name) : QStringLiteral("_FUNCTION%1").arg(index);
            if (index == 255 && !args.isEmpty())   // a user-defined function: its name is the first argument
                name = args.takeFirst();
            stack << name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
            break;
        }
        case PtgName: stack << QStringLiteral("_NAME%1").arg(u16(tokens, at + 1)); break;
        case PtgNameX: stack << QStringLiteral("_NAME%1").arg(u16(tokens, at + 3)); break;
        case PtgRef: stack << refText(u16(tokens, at + 1), u16(tokens, at + 3)); break;
        case PtgArea:
            stack << refText(u16(tokens, at + 1), u16(tokens, at + 5)) + QLatin1Char(':')
                         + refText(u16(tokens, at + 3), u16(tokens, at + 7));
            break;
        case PtgRefErr: case PtgAreaErr: stack << QStringLiteral("#REF!"); break;
        case PtgRef3d:
            stack << sheetPrefix(book, u16(tokens, at + 1)) + QLatin1Char('!') + refText(u16(tokens, at + 3), u16(tokens, at + 5));
            break;
        case PtgArea3d:
            stack << sheetPrefix(book, u16(tokens, at + 1)) + QLatin1Char('!') + refText(u16(tokens, at + 3), u16(tokens, at + 7))
                         + QLatin1Char(':') + refText(u16(tokens, at + 5), u16(tokens, at + 9));
            break;
        case PtgRefErr3d: case PtgAreaErr3d: {
            // A reference into a deleted sheet reads as the error alone.
            const QString prefix = sheetPrefix(book, u16(tokens, at + 1));
            stack << (prefix == QStringLiteral("#REF!") ? prefix : prefix + QStringLiteral("!#REF!"));
            break;
        }
        default:
            break;   // memory tokens only mark a subexpression that follows
        }
        at += n;
    }
    return stack.join(QString());
}

// ---------------------------------------------------------------------------------------------
// Evaluating

namespace {

// A value on the evaluator's stack; kind tells which fields count. Bool keeps 0 or 1 in number,
// and Reference holds sheets and a range without reading any cell, so that functions can decide
// between the whole range and a single cell.
struct Value
{
    enum Kind { Empty, Number, Text, Bool, Err, Reference } kind = Empty;
    double number = 0;
    QString text;
    quint8 error = 0;
    int firstSheet = -1, lastSheet = -1;
    Range range;

    static Value num(double v)
    {
        // Results that overflow or are undefined become #NUM! at this one place, so the arithmetic
        // below needs no such test of its own.
        if (!std::isfinite(v))
            return err(Error::Num);
        Value x;
        x.kind = Number;
        x.number = v;
        return x;
    }
    static Value str(const QString &s)
    {
        Value x;
        x.kind = Text;
        x.text = s;
        return x;
    }
    static Value boolean(bool b)
    {
        Value x;
        x.kind = Bool;
        x.number = b;
        return x;
    }
    static Value err(quint8 code)
    {
        Value x;
        x.kind = Err;
        x.error = code;
        return x;
    }
    static Value fromVariant(const QVariant &v)
    {
        if (!v.isValid() || v.isNull())
            return {};
        if (v.userType() == qMetaTypeId<Error>())
            return err(v.value<Error>().code);
        if (v.typeId() == QMetaType::Bool)
            return boolean(v.toBool());
        if (v.typeId() == QMetaType::QString)
            return str(v.toString());
        return num(v.toDouble());
    }
    QVariant toVariant() const
    {
        switch (kind) {
        case Number: return number;
        case Text: return text;
        case Bool: return bool(number);
        case Err: return QVariant::fromValue(Error{error});
        default: return 0.0;   // a formula that yields an empty cell shows zero
        }
    }
};

struct Unknown {};   // something this program cannot compute: the stored result stands

class Evaluator
{
public:
    Evaluator(const Workbook &book, int sheet, int row, int column) : m_book(book), m_sheet(sheet), m_row(row), m_column(column) {}

    Value run(const QByteArray &tokens)
    {
        QList<Value> stack;
        // An operand missing from damaged tokens counts as #VALUE! and spreads through the
        // operators that use it.
        const auto pop = [&stack]() { return stack.isEmpty() ? Value::err(Error::Value) : stack.takeLast(); };
        for (qsizetype at = 0; at < tokens.size();) {
            const qsizetype n = Tokens::size(tokens, at);
            if (n < 0)
                throw Unknown{};
            const quint8 t = quint8(tokens.at(at));
            switch (baseOf(t)) {
            case PtgAdd: case PtgSub: case PtgMul: case PtgDiv: case PtgPower: {
                const Value b = number(scalar(pop())), a = number(scalar(pop()));
                if (a.kind == Value::Err || b.kind == Value::Err) {
                    // If both operands are errors the left one is the result.
                    stack << (a.kind == Value::Err ? a : b);
                    break;
                }
                // Comparing t itself is enough, because operator codes lie below 0x20 and have no
                // classes.
                switch (t) {
                case PtgAdd: stack << Value::num(a.number + b.number); break;
                case PtgSub: stack << Value::num(a.number - b.number); break;
                case PtgMul: stack << Value::num(a.number * b.number); break;
                case PtgDiv: stack << (b.number == 0 ? Value::err(Error::Div0) : Value::num(a.number / b.number)); break;
                default:
                    stack << (a.number == 0 && b.number == 0 ? Value::err(Error::Num) : Value::num(std::pow(a.number, b.number)));
                    break;
                }
                break;
            }
            case PtgConcat: {
                const Value b = scalar(pop()), a = scalar(pop());
                if (a.kind == Value::Err || b.kind == Value::Err)
                    stack << (a.kind == Value::Err ? a : b);
                else
                    stack << Value::str(text(a) + text(b));
                break;
            }
            case PtgLT: case PtgLE: case PtgEQ: case PtgGE: case PtgGT: case PtgNE: {
                const Value b = scalar(pop()), a = scalar(pop());
                if (a.kind == Value::Err || b.kind == Value::Err) {
                    stack << (a.kind == Value::Err ? a : b);
                    break;
                }
                const int c = compare(a, b);
                const bool r = t == PtgLT ? c < 0 : t == PtgLE ? c <= 0 : t == PtgEQ ? c == 0 : t == PtgGE ? c >= 0 : t == PtgGT ? c > 0 : c != 0;
                stack << Value::boolean(r);
                break;
            }
            case PtgRange: {
                const Value b = pop(), a = pop();
                if (a.kind != Value::Reference || b.kind != Value::Reference || a.firstSheet != b.firstSheet) {
                    stack << Value::err(Error::Value);
                    break;
                }
                Value r = a;
                // The smallest rectangle that holds both operands: A1:B2 joined with D4 gives
                // A1:D4. Both must start on the same sheet.
                r.range = Range{std::min(a.range.firstRow, b.range.firstRow), std::min(a.range.firstColumn, b.range.firstColumn),
                                std::max(a.range.lastRow, b.range.lastRow), std::max(a.range.lastColumn, b.range.lastColumn)};
                stack << r;
                break;
            }
            case PtgIsect: case PtgUnion: throw Unknown{};
            case PtgUplus: stack << number(scalar(pop())); break;
            case PtgUminus: {
                const Value a = number(scalar(pop()));
                stack << (a.kind == Value::Err ? a : Value::num(-a.number));
                break;
            }
            case PtgPercent: {
                const Value a = number(scalar(pop()));
                stack << (a.kind == Value::Err ? a : Value::num(a.number / 100));
                break;
            }
            case PtgParen: break;
            case PtgMissArg: stack << Value(); break;
            case PtgStr: {
                const int count = quint8(tokens.at(at + 1));
                const bool wide = tokens.at(at + 2) & 1;
                QString s;
                for (int i = 0; i < count; ++i)
                    s += wide ? QChar(u16(tokens, at + 3 + 2 * i)) : QChar(quint8(tokens.at(at + 3 + i)));
                stack << Value::str(s);
                break;
            }
            case PtgAttr:
                // Only the one-argument SUM does something. Other attributes are stepped over, so
                // both branches of an IF are computed and call picks one; an unknown function in
                // the unused branch still makes the whole formula unknown.
                if (tokens.at(at + 1) & 0x10) {
                    QList<Value> args{pop()};
                    stack << call(4, args);
                }
                break;
            case PtgErr: stack << Value::err(quint8(tokens.at(at + 1))); break;
            case PtgBool: stack << Value::boolean(tokens.at(at + 1)); break;
            case PtgInt: stack << Value::num(u16(tokens, at + 1)); break;
            case PtgNum: stack << Value::num(float64(tokens, at + 1)); break;
            case PtgFunc: case PtgFuncVar: {
                const bool variable = baseOf(t) == PtgFuncVar;
                const int index = u16(tokens, at + (variable ? 2 : 1)) & 0x7FFF;
                const Function *f = functionByIndex(index);
                if (!f)
                    throw Unknown{};
                const int count = variable ? quint8(tokens.at(at + 1)) & 0x7F : f->minArgs;
                QList<Value> args;
                for (int i = 0; i < count; ++i)
                    args.prepend(pop());
                stack << call(index, args);
                break;
            }
            case PtgRef: case PtgArea: case PtgRef3d: case PtgArea3d: {
                const bool three = baseOf(t) == PtgRef3d || baseOf(t) == PtgArea3d;
                const bool area = baseOf(t) == PtgArea || baseOf(t) == PtgArea3d;
                // The position of the first row. Three-dimensional tokens have the two-byte sheet
                // entry before it.
                const qsizetype p = at + (three ? 3 : 1);
                Value r;
                r.kind = Value::Reference;
                r.firstSheet = r.lastSheet = m_sheet;
                if (three) {
                    const auto e = m_book.externSheets.value(u16(tokens, at + 1), qMakePair(-1, -1));
                    if (e.first < 0 || e.first > e.second || e.second >= m_book.sheets.size()) {
                        stack << Value::err(Error::Ref);
                        break;
                    }
                    r.firstSheet = e.first;
                    r.lastSheet = e.second;
                }
                if (area)
                    r.range = Range{u16(tokens, p), u16(tokens, p + 4) & 0xFF, u16(tokens, p + 2), u16(tokens, p + 6) & 0xFF};
                else
                    r.range = Range{u16(tokens, p), u16(tokens, p + 2) & 0xFF, u16(tokens, p), u16(tokens, p + 2) & 0xFF};
                // Besides damaged files, Tokens::moved can reverse an area with mixed marks:
                // A$5:A7 moved up four rows has rows 4 and 2. forEachInRange needs them in order.
                r.range = ordered(r.range);
                stack << r;
                break;
            }
            case PtgRefErr: case PtgAreaErr: case PtgRefErr3d: case PtgAreaErr3d:
                stack << Value::err(Error::Ref);
                break;
            // These only announce a subexpression whose own tokens follow and are evaluated as
            // usual.
            case PtgMemArea: case PtgMemErr: case PtgMemNoMem: case PtgMemFunc:
                break;
            default:
                throw Unknown{};   // names, array constants, table and shared-formula markers
            }
            at += n;
        }
        // A sound formula leaves exactly one value. A different number means the tokens were not
        // understood, so the stored result is preferred to a guess.
        if (stack.size() != 1)
            throw Unknown{};
        return scalar(stack.first());
    }

private:
    Value cell(int sheet, int row, int column) const
    {
        // A sheet outside the workbook is #REF!, but a cell without an entry is just Empty, which
        // number and text turn into 0 or nothing.
        if (sheet < 0 || sheet >= m_book.sheets.size())
            return Value::err(Error::Ref);
        return Value::fromVariant(m_book.sheets.at(sheet).cells.value({row, column}));
    }

    // A reference used as one value: its single cell, or the cell of its row or column that meets the formula's own.
    Value scalar(const Value &v) const
    {
        if (v.kind != Value::Reference)
            return v;
        if (v.firstSheet != v.lastSheet)
            return Value::err(Error::Value);
        const Range &r = v.range;
        if (r.firstRow == r.lastRow && r.firstColumn == r.lastColumn)
            return cell(v.firstSheet, r.firstRow, r.firstColumn);
        // In a formula in row 5, A1:A10 used as one number means A5. In row 12 no cell meets the
        // range and the result is #VALUE!.
        if (r.firstColumn == r.lastColumn && m_row >= r.firstRow && m_row <= r.lastRow)
            return cell(v.firstSheet, m_row, r.firstColumn);
        if (r.firstRow == r.lastRow && m_column >= r.firstColumn && m_column <= r.lastColumn)
            return cell(v.firstSheet, r.firstRow, m_column);
        return Value::err(Error::Value);
    }

    static Value number(const Value &v)
    {
        // Converts for arithmetic: empty is 0, TRUE is 1, and text counts if it reads as a number
        // with a decimal point. Errors pass through unchanged. References have to go through
        // scalar first.
        switch (v.kind) {
        case Value::Empty: return Value::num(0);
        case Value::Bool: return Value::num(v.number);
        case Value::Text: {
            bool ok = false;
            const double d = v.text.trimmed().toDouble(&ok);
            return ok ? Value::num(d) : Value::err(Error::Value);
        }
        default: return v;
        }
    }

    static QString text(const Value &v)
    {
        switch (v.kind) {
        case Value::Number: return numberText(v.number);
        case Value::Text: return v.text;
        case Value::Bool: return v.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case Value::Err: return Error{v.error}.text();
        default: return QString();
        }
    }

    // Order of values as the sheets sort them: numbers, then texts (ignoring case), then truth values.
    static int compare(const Value &a, const Value &b)
    {
        const auto rank = [](const Value &v) { return v.kind == Value::Text ? 1 : v.kind == Value::Bool ? 2 : 0; };
        // An empty side takes the kind of the other one, as an empty text, FALSE or 0. An empty
        // cell is therefore equal both to "" and to 0.
        const Value x = a.kind == Value::Empty ? (b.kind == Value::Text ? Value::str(QString()) : b.kind == Value::Bool ? Value::boolean(false) : Value::num(0)) : a;
        const Value y = b.kind == Value::Empty ? (a.kind == Value::Text ? Value::str(QString()) : a.kind == Value::Bool ? Value::boolean(false) : Value::num(0)) : b;
        if (rank(x) != rank(y))
            return rank(x) < rank(y) ? -1 : 1;
        if (x.kind == Value::Text)
            return x.text.compare(y.text, Qt::CaseInsensitive);
        return x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
    }

    // Every stored cell of a reference, in row order; stops when visit returns false.
    void cells(const Value &ref, const std::function<bool(const Value &)> &visit) const
    {
        // Sheets of a span are visited in order. Cells without an entry are not visited, so whole
        // columns cost no more than their stored cells.
        for (int s = std::max(ref.firstSheet, 0); s <= ref.lastSheet && s < m_book.sheets.size(); ++s) {
            bool more = true;
            forEachInRange(m_book.sheets.at(s).cells, ref.range, [&](auto it) { return more = visit(Value::fromVariant(it.value())); });
            if (!more)
                return;
        }
    }

    // The numbers of the arguments of SUM and its kin: from references only numbers count; given directly,
    // truth values and numeric texts count too. The first error wins.
    bool numbers(const QList<Value> &args, QList<double> &out, Value &error, bool countAll = false) const
    {
        for (const Value &a : args) {
            if (a.kind == Value::Reference) {
                bool failed = false;
                cells(a, [&](const Value &v) {
                    if (v.kind == Value::Err) {
                        error = v;
                        failed = true;
                        return false;
                    }
                    // A cell holding the text 5 adds nothing to SUM(A1), while SUM("5") goes
                    // through number below and gives 5.
                    if (v.kind == Value::Number)
                        out << v.number;
                    else if (countAll && v.kind != Value::Empty)
                        out << 0;
                    return true;
                });
                if (failed)
                    return false;
            } else if (a.kind == Value::Err) {
                error = a;
                return false;
            } else if (a.kind != Value::Empty || countAll) {
                const Value n = number(a);
                if (n.kind == Value::Err) {
                    if (countAll) {
                        out << 0;
                        continue;
                    }
                    error = n;
                    return false;
                }
                out << n.number;
            }
        }
        return true;
    }

    // A criterion of SUMIF and COUNTIF: "<5", ">=a", "=x", "x" or a number.
    static std::function<bool(const Value &)> criterion(const Value &c)
    {
        // A criterion that is no text must match in kind as well as value: TRUE does not match the
        // number 1.
        if (c.kind != Value::Text) {
            const Value wanted = c;
            return [wanted](const Value &v) { return v.kind != Value::Empty && compare(v, wanted) == 0 && v.kind == wanted.kind; };
        }
        QString s = c.text;
        QString op;
        // The two-character operators come first, since "<=5" also begins with "<" and would
        // otherwise be compared with the text "=5".
        for (const char *o : {"<=", ">=", "<>", "<", ">", "="}) {
            if (s.startsWith(QLatin1String(o))) {
                op = QLatin1String(o);
                s = s.mid(op.size());
                break;
            }
        }
        bool isNumber = false;
        const double d = s.toDouble(&isNumber);
        const Value target = isNumber ? Value::num(d) : Value::str(s);
        return [op, target](const Value &v) {
            // Empty cells match "<>" followed by anything, and also an empty criterion or a lone
            // "=". SUMIF and COUNTIF ask this once to know whether they may skip unstored rows.
            if (v.kind == Value::Empty)
                return op == QLatin1String("<>") || (op.isEmpty() || op == QLatin1String("=")) && target.kind == Value::Text && target.text.isEmpty();
            const bool sameKind = (v.kind == Value::Text) == (target.kind == Value::Text);
            // Text and non-text are never equal or ordered here: a cell with the text abc fails
            // "<5" and "=5", but satisfies "<>5".
            if (!sameKind)
                return op == QLatin1String("<>");
            const int c = compare(v, target);
            if (op == QLatin1String("<")) return c < 0;
            if (op == QLatin1String("<=")) return c <= 0;
            if (op == QLatin1String(">")) return c > 0;
            if (op == QLatin1String(">=")) return c >= 0;
            if (op == QLatin1String("<>")) return c != 0;
            return c == 0;
        };
    }

    Value call(int index, QList<Value> &args) const
    {
        // An argument that was not given reads as Empty and thus as 0 or an empty text. A
        // reference is reduced to one cell; functions that work on ranges look at args directly.
        const auto arg = [&](int i) { return i < args.size() ? scalar(args.at(i)) : Value(); };
        const auto num = [&](int i, double &out) -> bool {
            const Value v = number(arg(i));
            out = v.number;
            return v.kind != Value::Err;
        };
        const auto firstError = [&](int count) -> const Value * {
            // Outlives the lambda so that a pointer to it can be returned, with one copy per
            // thread. The next failing call overwrites it, so callers copy the value out at once.
            static thread_local Value found;
            for (int i = 0; i < count && i < args.size(); ++i) {
                const Value v = number(arg(i));
                if (v.kind == Value::Err) {
                    found = v;
                    return &found;
                }
            }
            return nullptr;
        };
        QList<double> list;
        Value error;
        switch (index) {
        case 0: case 169: {   // COUNT, COUNTA
            int n = 0;
            for (const Value &a : std::as_const(args)) {
                if (a.kind == Value::Reference)
                    cells(a, [&](const Value &v) {
                        // COUNTA takes whatever is not empty, errors included; COUNT takes only
                        // cells that hold numbers. A direct argument is judged more loosely:
                        // COUNT("5") is 1, while a cell with the text 5 is not counted.
                        n += index == 169 ? v.kind != Value::Empty : v.kind == Value::Number;
                        return true;
                    });
                else if (index == 169)
                    n += a.kind != Value::Empty;
                else
                    n += number(a).kind == Value::Number && a.kind != Value::Empty;
            }
            return Value::num(n);
        }
        case 4: case 5: case 6: case 7: case 183: {   // SUM, AVERAGE, MIN, MAX, PRODUCT
            if (!numbers(args, list, error))
                return error;
            if (index == 4)
                return Value::num(std::accumulate(list.cbegin(), list.cend(), 0.0));
            if (index == 183)
                return Value::num(std::accumulate(list.cbegin(), list.cend(), 1.0, std::multiplies<double>()));
            // Without any number AVERAGE would divide by zero and says so, while MIN and MAX give
            // 0.
            if (index == 5)
                return list.isEmpty() ? Value::err(Error::Div0) : Value::num(std::accumulate(list.cbegin(), list.cend(), 0.0) / list.size());
            if (list.isEmpty())
                return Value::num(0);
            return Value::num(index == 6 ? *std::min_element(list.cbegin(), list.cend()) : *std::max_element(list.cbegin(), list.cend()));
        }
        case 36: case 37: {   // AND, OR
            bool any = false, all = true, seen = false;
            for (const Value &a : std::as_const(args)) {
                QList<Value> values;
                if (a.kind == Value::Reference)
                    cells(a, [&](const Value &v) {
                        // Texts and empty cells of a range are ignored, but a text given directly
                        // is converted and may fail. If nothing is left to judge, the result is
                        // #VALUE!.
                        if (v.kind == Value::Number || v.kind == Value::Bool || v.kind == Value::Err)
                            values << v;
                        return true;
                    });
                else
                    values << number(a);
                for (const Value &v : std::as_const(values)) {
                    // An error ends the search even if the result was already certain:
                    // OR(TRUE,#N/A) is #N/A.
                    if (v.kind == Value::Err)
                        return v;
                    seen = true;
                    any = any || v.number != 0;
                    all = all && v.number != 0;
                }
            }
            if (!seen)
                return Value::err(Error::Value);
            return Value::boolean(index == 36 ? all : any);
        }
        case 1: {   // IF
            const Value c = number(arg(0));
            if (c.kind == Value::Err)
                return c;
            // A branch left empty between separators gives 0, as in IF(A1,,2), whereas one not
            // given at all gives TRUE or FALSE.
            if (c.number != 0)
                return args.size() > 1 ? (args.at(1).kind == Value::Empty ? Value::num(0) : arg(1)) : Value::boolean(true);
            return args.size() > 2 ? (args.at(2).kind == Value::Empty ? Value::num(0) : arg(2)) : Value::boolean(false);
        }
        case 2: return Value::boolean(arg(0).kind == Value::Err && arg(0).error == Error::NA);
        case 3: return Value::boolean(arg(0).kind == Value::Err);
        case 127: return Value::boolean(arg(0).kind == Value::Text);
        case 128: return Value::boolean(arg(0).kind == Value::Number);
        case 129: return Value::boolean(arg(0).kind == Value::Empty);
        case 8: case 9:   // ROW, COLUMN
            if (args.isEmpty())
                return Value::num((index == 8 ? m_row : m_column) + 1);
            if (args.at(0).kind != Value::Reference)
                return Value::err(Error::Value);
            return Value::num((index == 8 ? args.at(0).range.firstRow : args.at(0).range.firstColumn) + 1);
        case 10: return Value::err(Error::NA);
        case 19: return Value::num(M_PI);
        case 34: return Value::boolean(true);
        case 35: return Value::boolean(false);
        case 38: {
            const Value c = number(arg(0));
            return c.kind == Value::Err ? c : Value::boolean(c.number == 0);
        }
        case 20: case 24: case 25: case 26: {   // SQRT, ABS, INT, SIGN
            double x;
            if (!num(0, x))
                return number(arg(0));
            if (index == 20)
                return x < 0 ? Value::err(Error::Num) : Value::num(std::sqrt(x));
            if (index == 24)
                return Value::num(std::fabs(x));
            // Rounds down, not towards zero: INT(-1.5) is -2.
            if (index == 25)
                return Value::num(std::floor(x));
            return Value::num(x > 0 ? 1 : x < 0 ? -1 : 0);
        }
        case 27: case 212: case 213: {   // ROUND, ROUNDUP, ROUNDDOWN
            if (const Value *e = firstError(2))
                return *e;
            double x, digits;
            num(0, x);
            num(1, digits);
            // Negative digits round left of the point: ROUND(1234,-2) has the scale 0.01, so 12.34
            // becomes 12 and then 1200.
            const double scale = std::pow(10.0, std::trunc(digits));
            double scaled = x * scale;
            // Decimal results such as 2.675 are stored a hair below; round what the user sees.
            scaled = std::round(scaled * 1e9) / 1e9;
            // With 1.005 and two digits the product is a little under 100.5; the step above lifts
            // it to 100.5, so the result is 1.01. ROUNDUP goes away from zero, hence floor for
            // negative numbers, and ROUNDDOWN goes towards it.
            const double r = index == 27 ? std::round(scaled) : index == 212 ? (scaled < 0 ? std::floor(scaled) : std::ceil(scaled))
                                                                             : std::trunc(scaled);
            return Value::num(r / scale);
        }
        case 39: {   // MOD
            if (const Value *e = firstError(2))
                return *e;
            double a, b;
            num(0, a);
            num(1, b);
            if (b == 0)
                return Value::err(Error::Div0);
            // The result has the sign of the divisor: MOD(-7,3) is -7 - 3 * -3 = 2, and MOD(7,-3)
            // is -2. std::fmod would follow the dividend instead.
            return Value::num(a - b * std::floor(a / b));
        }
        case 337: {   // POWER
            if (const Value *e = firstError(2))
                return *e;
            double a, b;
            num(0, a);
            num(1, b);
            // Zero to the power zero is #NUM!, zero to a negative power #DIV/0!. Other undefined
            // cases, such as the root of a negative number, are caught by Value::num.
            if (a == 0 && b <= 0)
                return Value::err(b == 0 ? Error::Num : Error::Div0);
            return Value::num(std::pow(a, b));
        }
        case 336: {   // CONCATENATE
            QString s;
            for (int i = 0; i < args.size(); ++i) {
                const Value v = arg(i);
                if (v.kind == Value::Err)
                    return v;
                s += text(v);
            }
            return Value::str(s);
        }
        case 115: case 116: case 31: case 32: case 112: case 113: case 118: case 30: case 33: {
            const Value s = arg(0);
            if (s.kind == Value::Err)
                return s;
            const QString t = text(s);
            switch (index) {
            case 32: return Value::num(t.size());
            case 112: return Value::str(t.toLower());
            case 113: return Value::str(t.toUpper());
            // Removes blanks at both ends and shrinks inner runs to a single one.
            case 118: return Value::str(t.simplified());
            case 33: return number(Value::str(t));
            case 30: {
                double n;
                if (!num(1, n))
                    return number(arg(1));
                if (n < 0)
                    return Value::err(Error::Value);
                return Value::str(t.repeated(qsizetype(n)));
            }
            case 31: {
                double start, count;
                if (!num(1, start) || !num(2, count))
                    return Value::err(Error::Value);
                if (start < 1 || count < 0)
                    return Value::err(Error::Value);
                // Positions count from one: MID("abcdef",2,3) skips one character and gives bcd. A
                // start past the end gives an empty text.
                return Value::str(t.mid(qsizetype(start) - 1, qsizetype(count)));
            }
            default: {
                // LEFT and RIGHT take one character when no count is given; a count beyond the
                // length gives the whole text.
                double count = 1;
                if (args.size() > 1 && !num(1, count))
                    return number(arg(1));
                if (count < 0)
                    return Value::err(Error::Value);
                return Value::str(index == 115 ? t.left(qsizetype(count)) : t.right(qsizetype(count)));
            }
            }
        }
        case 221: case 74: {   // TODAY, NOW
            const QDateTime now = QDateTime::currentDateTime();
            double serial = dateSerial(m_book, now.date());
            // The time is the fraction of the day, so noon adds 0.5.
            if (index == 74)
                serial += now.time().msecsSinceStartOfDay() / 86400000.0;
            return Value::num(serial);
        }
        case 65: {   // DATE
            if (const Value *e = firstError(3))
                return *e;
            double y, m, d;
            num(0, y);
            num(1, m);
            num(2, d);
            int year = int(y);
            // Short years count from 1900: 24 means 1924.
            if (year < 1900)
                year += 1900;
            const QDate first(year, 1, 1);
            // Months and days outside their usual range carry over: month 14 of 2024 is February
            // 2025, and day 0 of March 2024 is 29 February. Starting on the first of January keeps
            // addMonths from shortening the day.
            const QDate date = first.addMonths(int(m) - 1).addDays(qint64(d) - 1);
            if (!date.isValid() || year > 9999)
                return Value::err(Error::Num);
            const double serial = dateSerial(m_book, date);
            return serial < 0 ? Value::err(Error::Num) : Value::num(serial);
        }
        case 67: case 68: case 69: {   // DAY, MONTH, YEAR
            double serial;
            if (!num(0, serial))
                return number(arg(0));
            if (serial < 0)
                return Value::err(Error::Num);
            const QDate date = serialDate(m_book, serial);
            return Value::num(index == 67 ? date.day() : index == 68 ? date.month() : date.year());
        }
        case 101: case 102: {   // HLOOKUP, VLOOKUP
            if (args.size() < 3 || args.at(1).kind != Value::Reference)
                return Value::err(Error::Value);
            const Value key = arg(0);
            if (key.kind == Value::Err)
                return key;
            double which;
            if (!num(2, which))
                return number(arg(2));
            bool sorted = true;
            if (args.size() > 3) {
                const Value s = number(arg(3));
                sorted = s.kind != Value::Err && s.number != 0;
            }
            const Range &r = args.at(1).range;
            const bool vertical = index == 102;
            // The column or row number counts from one inside the table. For A1:C10 the span is 2,
            // so 3 reaches column C, 4 is #REF! and 0 is #VALUE!.
            const int offset = int(which) - 1;
            const int span = vertical ? r.lastColumn - r.firstColumn : r.lastRow - r.firstRow;
            if (offset < 0)
                return Value::err(Error::Value);
            if (offset > span)
                return Value::err(Error::Ref);
            const int count = vertical ? r.lastRow - r.firstRow + 1 : r.lastColumn - r.firstColumn + 1;
            const int sheet = args.at(1).firstSheet;
            // i runs along the searched column or row and k leads from there to the result, so one
            // search serves both functions.
            const auto at = [&](int i, int k) {
                return vertical ? cell(sheet, r.firstRow + i, r.firstColumn + k) : cell(sheet, r.firstRow + k, r.firstColumn + i);
            };
            const int found = lookup(count, [&](int i) { return at(i, 0); }, key, sorted ? 1 : 0);
            return found < 0 ? Value::err(Error::NA) : resultOf(at(found, offset));
        }
        case 64: {   // MATCH
            if (args.size() < 2 || args.at(1).kind != Value::Reference)
                return Value::err(Error::NA);
            const Value key = arg(0);
            if (key.kind == Value::Err)
                return key;
            double type = 1;
            if (args.size() > 2 && !num(2, type))
                return number(arg(2));
            const Range &r = args.at(1).range;
            // The searched area must be a single column or row. One cell counts as a column.
            const bool vertical = r.firstColumn == r.lastColumn;
            if (!vertical && r.firstRow != r.lastRow)
                return Value::err(Error::NA);
            const int count = vertical ? r.lastRow - r.firstRow + 1 : r.lastColumn - r.firstColumn + 1;
            const int sheet = args.at(1).firstSheet;
            const int found = lookup(count, [&](int i) {
                return vertical ? cell(sheet, r.firstRow + i, r.firstColumn) : cell(sheet, r.firstRow, r.firstColumn + i);
            }, key, type > 0 ? 1 : type < 0 ? -1 : 0);
            return found < 0 ? Value::err(Error::NA) : Value::num(found + 1);
        }
        case 29: {   // INDEX
            if (args.isEmpty() || args.at(0).kind != Value::Reference)
                return Value::err(Error::Value);
            double row = 0, column = 0;
            if (!num(1, row))
                return number(arg(1));
            if (args.size() > 2 && !num(2, column))
                return number(arg(2));
            const Range &r = args.at(0).range;
            int rr = int(row), cc = int(column);
            // INDEX(A1:E1,3) means C1, so the only number moves to the column and the row becomes
            // 1.
            if (r.firstRow == r.lastRow && args.size() == 2) {   // a single row: the number counts columns
                cc = rr;
                rr = 1;
            }
            if (rr < 0 || cc < 0 || rr > r.lastRow - r.firstRow + 1 || cc > r.lastColumn - r.firstColumn + 1)
                return Value::err(Error::Ref);
            // Zero selects a whole row or column. In an area with several of both, zeros for both
            // at once are refused with #VALUE!.
            if (rr == 0 || cc == 0) {
                if (r.firstRow != r.lastRow && r.firstColumn != r.lastColumn && (rr == 0) == (cc == 0))
                    return Value::err(Error::Value);
            }
            // The result stays a reference, so INDEX(A1:C3,2,0) yields A2:C2 and SUM around it
            // adds the three cells. Used as a plain value it is reduced by scalar.
            Value out = args.at(0);
            out.range = Range{rr ? r.firstRow + rr - 1 : r.firstRow, cc ? r.firstColumn + cc - 1 : r.firstColumn,
                              rr ? r.firstRow + rr - 1 : r.lastRow, cc ? r.firstColumn + cc - 1 : r.lastColumn};
            return out;
        }
        case 345: case 346: {   // SUMIF, COUNTIF
            if (args.size() < 2 || args.at(0).kind != Value::Reference)
                return Value::err(Error::Value);
            const Value c = arg(1);
            if (c.kind == Value::Err)
                return c;
            const auto matches = criterion(c);
            const Range &r = args.at(0).range;
            const int sheet = args.at(0).firstSheet;
            Range sumRange = r;
            int sumSheet = sheet;
            if (index == 345 && args.size() > 2 && args.at(2).kind == Value::Reference) {
                const Range &s = args.at(2).range;
                // Only the first corner of the sum area counts, its size comes from the tested
                // area: SUMIF(A1:A10,">5",C1) adds from C1:C10.
                sumRange = Range{s.firstRow, s.firstColumn, s.firstRow + r.lastRow - r.firstRow, s.firstColumn + r.lastColumn - r.firstColumn};
                sumSheet = args.at(2).firstSheet;
            }
            double total = 0;
            int count = 0;
            const bool emptyMatches = matches(Value());
            for (int row = r.firstRow; row <= r.lastRow; ++row) {
                for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
                    const Value v = cell(sheet, row, column);
                    if (v.kind == Value::Empty && !emptyMatches)
                        continue;
                    if (!matches(v))
                        continue;
                    ++count;
                    if (index == 345) {
                        const Value s = cell(sumSheet, sumRange.firstRow + row - r.firstRow, sumRange.firstColumn + column - r.firstColumn);
                        if (s.kind == Value::Number)
                            total += s.number;
                    }
                }
                // Only stored cells can match a criterion that an empty cell fails: skip the empty rows between.
                if (!emptyMatches) {
                    const auto &map = m_book.sheets.value(sheet).cells;
                    const auto next = map.lowerBound({row + 1, 0});
                    if (next == map.cend())
                        break;
                    // The loop's own increment follows, so this stops one short: with the next
                    // stored cell in row 900 it sets 899. The max keeps row from going backwards.
                    row = std::max(row, next.key().first - 1);
                }
            }
            return index == 345 ? Value::num(total) : Value::num(count);
        }
        default:
            throw Unknown{};
        }
    }

    static Value resultOf(const Value &v) { return v.kind == Value::Empty ? Value::num(0) : v; }

    // The position of key among count values: exact (mode 0), the largest not above it in an ascending
    // list (1), the smallest not below it in a descending list (-1); -1 when there is none.
    static int lookup(int count, const std::function<Value(int)> &valueAt, const Value &key, int mode)
    {
        // The first equal value of the same kind wins, and the list need not be sorted. The text 5
        // does not match the number 5.
        if (mode == 0) {
            for (int i = 0; i < count; ++i) {
                const Value v = valueAt(i);
                if (v.kind == key.kind || (v.kind == Value::Empty && key.kind == Value::Empty)) {
                    if (compare(v, key) == 0)
                        return i;
                }
            }
            return -1;
        }
        // Remembers the last value that still fits and stops at the first that does not, so the
        // list must be sorted. In 10, 20, 30 the key 25 finds position 1 in mode 1; of several
        // equal values the last is taken. Empty cells, errors and values of the wrong kind are
        // passed over.
        int found = -1;
        for (int i = 0; i < count; ++i) {
            const Value v = valueAt(i);
            if (v.kind == Value::Empty || v.kind == Value::Err || (v.kind == Value::Text) != (key.kind == Value::Text))
                continue;
            const int c = compare(v, key);
            if (mode > 0 ? c <= 0 : c >= 0)
                found = i;
            else
                break;
        }
        return found;
    }

    const Workbook &m_book;
    int m_sheet, m_row, m_column;
};

} // namespace

QVariant evaluateFormula(const Workbook &book, int sheet, int row, int column, const QByteArray &tokens, bool *known)
{
    if (known)
        *known = true;
    // Unknown is the only way out without a computed value. The cell's present content is returned
    // then and known tells the caller not to store it as new.
    try {
        return Evaluator(book, sheet, row, column).run(tokens).toVariant();
    } catch (const Unknown &) {
        if (known)
            *known = false;
        return book.sheets.value(sheet).cells.value({row, column});
    }
}

double dateSerial(const Workbook &book, const QDate &date)
{
    // Day 0 of the 1904 system is 1 January 1904. In the other system the origin is chosen so that
    // dates from March 1900 come out right: 1 March 1900 is 61 days after it.
    const QDate origin = book.dates1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double serial = double(origin.daysTo(date));
    // The 1900 system counts a 29 February 1900 that never was: dates before March 1900 are one less.
    if (!book.dates1904 && date < QDate(1900, 3, 1))
        serial -= 1;
    return serial;
}

QDate serialDate(const Workbook &book, double serial)
{
    if (book.dates1904)
        return QDate(1904, 1, 1).addDays(qint64(std::floor(serial)));
    const qint64 days = qint64(std::floor(serial));
    // The reverse of dateSerial, ignoring the time of day. Below 61 the later origin makes up for
    // the day that never was: 1 is 1 January 1900 and 59 is 28 February. Both 60 and 61 give 1
    // March.
    return days < 61 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
}

QVariant parseTyped(const QString &text, const Workbook &book, bool *isDate)
{
    if (isDate)
        *isDate = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    // The form with a decimal point is tried before the user's locale, so 1.5 is read the same
    // everywhere and 1,5 works where the locale writes it so.
    const double d = t.toDouble(&ok);
    if (ok)
        return d;
    const double local = QLocale().toDouble(t, &ok);
    if (ok)
        return local;
    if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    Error e;
    if (Error::fromText(t, e))
        return QVariant::fromValue(e);
    // The day comes before the month: 3/4/2024 is 3 April. The result is a plain number, and
    // isDate lets the caller choose a date format for the cell.
    for (const char *format : {"d/M/yyyy", "yyyy-MM-dd", "d-M-yyyy", "d.M.yyyy"}) {
        const QDate date = QDate::fromString(t, QLatin1String(format));
        if (date.isValid()) {
            if (isDate)
                *isDate = true;
            return dateSerial(book, date);
        }
    }
    // Text is returned as typed, with its outer spaces, though the tests above ignored them.
    return text;
}

// ---------------------------------------------------------------------------------------------
// Recalculating

namespace {

quint64 key(int sheet, int row, int column)
{
    // Packs a cell into one number: column in the low 8 bits, row above it, sheet from bit 32.
    // Sheet 1, row 2, column 3 gives 0x100000203. Columns must stay below 256 to remain distinct.
    return (quint64(sheet) << 32) | (quint64(row) << 8) | quint64(column);
}

// The cells a formula refers to, as sheet and range.
QList<std::pair<int, Range>> references(const Workbook &book, int sheet, const QByteArray &tokens)
{
    QList<std::pair<int, Range>> out;
    for (qsizetype at = 0; at < tokens.size();) {
        const qsizetype n = Tokens::size(tokens, at);
        if (n < 0)
            break;
        const quint8 b = baseOf(quint8(tokens.at(at)));
        if (b == PtgRef)
            out.append({sheet, Range{u16(tokens, at + 1), u16(tokens, at + 3) & 0xFF, u16(tokens, at + 1), u16(tokens, at + 3) & 0xFF}});
        else if (b == PtgArea)
            out.append({sheet, ordered(Range{u16(tokens, at + 1), u16(tokens, at + 5) & 0xFF, u16(tokens, at + 3), u16(tokens, at + 7) & 0xFF})});
        else if (b == PtgRef3d || b == PtgArea3d) {
            const auto e = book.externSheets.value(u16(tokens, at + 1), qMakePair(-1, -1));
            const Range r = b == PtgRef3d
                                ? Range{u16(tokens, at + 3), u16(tokens, at + 5) & 0xFF, u16(tokens, at + 3), u16(tokens, at + 5) & 0xFF}
                                : Range{u16(tokens, at + 3), u16(tokens, at + 7) & 0xFF, u16(tokens, at + 5), u16(tokens, at + 9) & 0xFF};
            // A span yields one range per sheet. A broken entry yields none, so such a formula
            // waits for nothing and evaluates to #REF!.
            for (int s = std::max(e.first, 0); e.first >= 0 && s <= e.second && s < book.sheets.size(); ++s)
                out.append({s, ordered(r)});
        }
        at += n;
    }
    return out;
}

} // namespace

Recalculation recalculate(Workbook &book)
{
    // A formula in the dependency graph; its position in nodes is its number in index, dependents
    // and ready.
    struct Node
    {
        int sheet;
        Cell cell;
        QByteArray tokens;
        int waiting = 0;          // formulas this one refers to that are not computed yet
        // A formula that refers to this one twice is listed twice. Its waiting was raised twice as
        // well, so the counts come out even.
        QList<int> dependents;
    };
    QList<Node> nodes;
    QHash<quint64, int> index;
    for (int s = 0; s < book.sheets.size(); ++s) {
        const auto &formulas = book.sheets.at(s).formulas;
        for (auto it = formulas.cbegin(); it != formulas.cend(); ++it) {
            // The size before appending is the position the new node is about to get.
            index.insert(key(s, it.key().first, it.key().second), int(nodes.size()));
            nodes.append(Node{s, it.key(), it.value().tokens, 0, {}});
        }
    }
    for (int i = 0; i < nodes.size(); ++i) {
        for (const auto &reference : references(book, nodes.at(i).sheet, nodes.at(i).tokens)) {
            // Named, not bound: clang before 16 cannot capture a structured binding.
            const int s = reference.first;
            // Only cells holding formulas create an edge; plain values are ready from the start. A
            // formula inside its own range waits for itself and so is found to be a cycle.
            forEachInRange(book.sheets.at(s).formulas, reference.second, [&](auto it) {
                nodes[index.value(key(s, it.key().first, it.key().second))].dependents << i;
                ++nodes[i].waiting;
                return true;
            });
        }
    }
    QList<int> ready;
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes.at(i).waiting == 0)
            ready << i;
    // ready grows while it is worked through, hence the index and the size read anew each time.
    // The nodes list keeps its size here, so the reference n stays valid.
    for (qsizetype k = 0; k < ready.size(); ++k) {
        const Node &n = nodes.at(ready.at(k));
        Sheet &sheet = book.sheets[n.sheet];
        bool known = true;
        const QVariant v = evaluateFormula(book, n.sheet, n.cell.first, n.cell.second, n.tokens, &known);
        // The result must be in the sheet before dependents are released, since they read it from
        // there. A formula that could not be computed leaves its old result in place, and its
        // dependents go on with that.
        if (known)
            sheet.cells.insert(n.cell, v);
        for (int d : n.dependents)
            if (--nodes[d].waiting == 0)
                ready << d;
    }
    Recalculation result;
    // Formulas never released wait for a cycle. Those in it and those that merely depend on it
    // cannot be told apart by the count, so both get #VALUE! and are reported.
    if (ready.size() < nodes.size()) {
        for (const Node &n : std::as_const(nodes)) {
            if (n.waiting > 0) {
                book.sheets[n.sheet].cells.insert(n.cell, QVariant::fromValue(Error{Error::Value}));
                result.cycles.append({n.sheet, n.cell});
            }
        }
    }
    return result;
}

} // namespace Xls
