#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class QColor;

// The options record: one fixed 11,180-byte record, packed and little-endian,
// kept in memory for the run and written whole to the options file beside the
// program. Options are named by the control that edits them.
class OptionsRecord
{
public:
    static constexpr int Size = 11180;
    static constexpr int SecurityBlock = 694;     // bytes 0..693 survive "De&fecto"

    enum class Kind { Flag, Byte, Int16, UInt16, Int32, String, Font, Color, Date };
    struct FieldDef
    {
        const char *name;
        int offset;
        Kind kind;
        int capacity;      // strings: characters
    };
    static const QList<FieldDef> &fields();
    static const FieldDef *fieldDef(const QString &name);

    struct FontRecord
    {
        QString name = QStringLiteral("Arial");
        int size = 8;
        int style = 0;         // 1 bold, 2 italic, 4 underline, 8 strike-out
        quint32 color = 0;     // Windows colour value
        int charset = 1;       // the default character set
    };

    OptionsRecord();
    explicit OptionsRecord(const QByteArray &bytes) : m_bytes(bytes) { m_bytes.resize(Size); }

    // Defaults; screenWidth decides the options that depend on the monitor.
    static OptionsRecord defaults(const QString &programDir, int screenWidth = 1024);
    void resetKeepingSecurity(const QString &programDir, int screenWidth = 1024);
    enum class Appearance { Fonts, Colors, Both };
    void resetAppearance(Appearance what, int screenWidth = 1024);

    // Load: exact size is read whole; another size keeps its leading bytes over
    // the defaults and is saved at once; no file takes the defaults and is saved.
    struct LoadResult
    {
        bool olderVersion = false;
        bool readError = false;
        bool rewritten = false;
    };
    LoadResult load(const QString &path, const QString &programVersion, const QString &programDir, int screenWidth = 1024,
                    bool countStart = true);
    bool save(const QString &path) const;     // whole record, through a temporary file; never over a non-plain file
    // A plain file that is an options record: near the record's size, a version "n.nn" at its head.
    static bool isRecordFile(const QString &path);
    // The file as it stands (defaults behind a shorter one); false on a read error.
    bool readFrom(const QString &path, const QString &programDir, int screenWidth, bool *grown);

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray &bytes() { return m_bytes; }

    // Typed access.
    int byte(int offset) const { return uchar(m_bytes.at(offset)); }
    void setByte(int offset, int v) { m_bytes[offset] = char(v); }
    bool flag(int offset) const { return byte(offset) != 0; }
    void setFlag(int offset, bool on) { setByte(offset, on ? 1 : 0); }
    qint32 int32(int offset) const;
    void setInt32(int offset, qint32 v);
    qint16 int16(int offset) const;
    void setInt16(int offset, qint16 v);
    QString string(int offset, int capacity) const;
    void setString(int offset, int capacity, const QString &text);
    FontRecord font(int offset) const;
    void setFont(int offset, const FontRecord &f);
    // A colour as Qt's type, and as the "#rrggbb" the options print; the Qt type needs QtGui,
    // which the command line does without.
    static QColor toColor(quint32 windowsColor);
    static quint32 fromColor(const QColor &c);
    static QString colorName(quint32 windowsColor);
    static constexpr quint32 rgb(int r, int g, int b) { return quint32(r) | quint32(g) << 8 | quint32(b) << 16; }
    double date(int offset) const;
    void setDate(int offset, double dayCount);
    static double toDayCount(const QDateTime &when);
    static QDateTime fromDayCount(double days);

    // By name: the value in its natural type, and as the text "docvek options" prints.
    QVariant value(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);
    QString text(const FieldDef &f) const;
    // The value of a field of any kind but a colour or a font (those need QtGui); null for those.
    QVariant plainValue(const FieldDef &f) const;

    // Named offsets the program reads often.
    enum Offset {
        Version = 0, EmpaquetarDatos = 5, PasswordGeneral = 6, PasswordRestaurar = 7, PasswordOpciones = 8,
        PasswordSeguridad = 9, NumArranques = 10, PasswordSet = 34, PasswordField = 35, UltimoBackup = 163,
        UltimaConexion = 171, DiasBackup = 711, DirDatos = 717, DirBackup = 4258, Puerto = 1618,
        EstadoDocumentos = 7419, EstadoRegistro = 7960, VentanaIni = 5721, BarraModulosAbiertos = 11179,
    };

private:
    QByteArray m_bytes;
};
