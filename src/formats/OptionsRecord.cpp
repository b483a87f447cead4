/*
 * Holds all options in one fixed-size byte buffer and reads or writes each at a fixed offset,
 * little-endian. A static table ties option names to offset, kind and capacity, and typed
 * accessors turn the bytes into Qt values and back. defaults fills a fresh buffer, readFrom lays a
 * file's bytes over those defaults, and load then counts the start, compares versions and stamps
 * the running one. save writes the buffer out whole, so bytes that no table entry describes travel
 * with it unchanged. The accessors take raw offsets, so a caller must pass one that leaves room
 * for the whole field.
 */
#include "formats/OptionsRecord.h"

#include "base/FileSafety.h"

#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {

using K = OptionsRecord::Kind;

constexpr quint32 Navy = 0x800000;   // red 0, green 0, blue 128 as a Windows colour
constexpr quint32 Black = 0;

} // namespace

// The table has to agree with the byte layout. A string takes one length byte plus its capacity:
// edDirDatos at 717 with 255 characters ends at 972, and chbConfirmarBorrar follows at 973. A font
// takes 116 bytes, so edFontForms at 3562 is followed by edFontCabeceraGrids at 3678. The last
// flag, at 11179, is the last byte of the record. Moving an entry would make existing option files
// read wrongly.
const QList<OptionsRecord::FieldDef> &OptionsRecord::fields()
{
    // Built once, on the first call, and kept for the run, so the pointers fieldDef returns into
    // it stay valid.
    static const QList<FieldDef> list = {
        {"sVersion", 0, K::String, 4},
        {"chbEmpaquetarDatos", 5, K::Flag, 0},
        {"chbPasswordGeneral", 6, K::Flag, 0},
        {"chbPasswordRestaurar", 7, K::Flag, 0},
        {"chbPasswordOpciones", 8, K::Flag, 0},
        {"chbPasswordSeguridad", 9, K::Flag, 0},
        {"numArranques", 10, K::Int32, 0},
        {"passwordSet", 34, K::Flag, 0},
        {"fechaUltimoBackup", 163, K::Date, 0},
        {"fechaUltimaConexion", 171, K::Date, 0},
        {"rgInicioProg", 694, K::Byte, 0},
        {"chbPosicionVentanas", 695, K::Flag, 0},
        {"chbParamVentanas", 696, K::Flag, 0},
        {"chbBotonera", 697, K::Flag, 0},
        {"chbNombresBotones", 698, K::Flag, 0},
        {"chbBarraEstado", 699, K::Flag, 0},
        {"chbGridsBold", 700, K::Flag, 0},
        {"chbMaximizarMemos", 701, K::Flag, 0},
        {"rgNombreFich", 702, K::Byte, 0},
        {"chbVerRegBorrar", 703, K::Flag, 0},
        {"chbAvisarDatosInseguros", 704, K::Flag, 0},
        {"chbShowHint", 705, K::Flag, 0},
        {"chbAvisarBackup", 706, K::Flag, 0},
        {"chbBarraTareas", 707, K::Flag, 0},
        {"chbIconizarInicio", 708, K::Flag, 0},
        {"chbPanelTitulo", 709, K::Flag, 0},
        {"chbVerTabsInfo", 710, K::Flag, 0},
        {"seDiasBackup", 711, K::Int32, 0},
        {"cbPosBotonera", 715, K::Byte, 0},
        {"chbWrapToolBars", 716, K::Flag, 0},
        {"edDirDatos", 717, K::String, 255},
        {"chbConfirmarBorrar", 973, K::Flag, 0},
        {"edFontImp", 974, K::Font, 0},
        {"edHost", 1346, K::String, 255},
        {"edIP", 1602, K::String, 15},
        {"edPuerto", 1618, K::Int32, 0},
        {"edUsuario", 1622, K::String, 15},
        {"passwordServidor", 1638, K::String, 15},
        {"rgTipoConexion", 1654, K::Byte, 0},
        {"dirImagenes", 2170, K::String, 255},
        {"chbTextoUsrCabInformes", 2426, K::Flag, 0},
        {"edTextoUsrCabInformes", 2427, K::String, 50},
        {"chbTextoUsrPieInformes", 2478, K::Flag, 0},
        {"edTextoUsrPieInformes", 2479, K::String, 50},
        {"dirFicheros", 2786, K::String, 255},
        {"edColorTextoResaltado", 3042, K::Color, 0},
        {"edColorGrids", 3046, K::Color, 0},
        {"edColorEspecialGrids", 3050, K::Color, 0},
        {"edColorControlesInfo", 3054, K::Color, 0},
        {"edColorCamposConFoco", 3058, K::Color, 0},
        {"edFontForms", 3562, K::Font, 0},
        {"edFontCabeceraGrids", 3678, K::Font, 0},
        {"edFontGrids", 3794, K::Font, 0},
        {"edFontEdicion", 3910, K::Font, 0},
        {"edFontInfo", 4026, K::Font, 0},
        {"edFontMemoImp", 4142, K::Font, 0},
        {"edDirBackup", 4258, K::String, 255},
        {"edFontEdicionMemo", 5538, K::Font, 0},
        {"estadoVentanaPrincipal", 5654, K::Byte, 0},
        {"ventanaPrincipalLeft", 5655, K::Int32, 0},
        {"ventanaPrincipalTop", 5659, K::Int32, 0},
        {"ventanaPrincipalWidth", 5663, K::Int32, 0},
        {"ventanaPrincipalHeight", 5667, K::Int32, 0},
        {"rgVentanaIni", 5721, K::Int32, 0},
        {"chbCambiarVentanaInfo", 7385, K::Flag, 0},
        {"ventanaActivaAlCerrar", 7390, K::Int32, 0},
        {"documentosCerradaAntes", 7394, K::Byte, 0},
        {"documentosBarraFiltros", 7395, K::Flag, 0},
        {"documentosPaginaInfo", 7396, K::Byte, 0},
        {"documentosAlturaPanel", 7397, K::Int16, 0},
        {"documentosFiltroProyecto", 7399, K::Int32, 0},
        {"documentosFiltroCliente", 7403, K::Int32, 0},
        {"documentosFiltroFecha", 7407, K::Int32, 0},
        {"documentosFiltroAno", 7411, K::Int32, 0},
        {"documentosFiltroGrupo", 7415, K::Int32, 0},
        {"documentosFiltroEstado", 7419, K::Int32, 0},
        {"registroCerradaAntes", 7919, K::Byte, 0},
        {"registroBarraFiltros", 7920, K::Flag, 0},
        {"registroPaginaInfo", 7921, K::Byte, 0},
        {"registroAlturaPanel", 7922, K::Int16, 0},
        {"registroContadorEntrada", 7924, K::Int32, 0},
        {"registroAnoEntrada", 7928, K::Int32, 0},
        {"registroContadorSalida", 7932, K::Int32, 0},
        {"registroAnoSalida", 7936, K::Int32, 0},
        {"registroFiltroTipo", 7940, K::Int32, 0},
        {"registroFiltroFecha", 7944, K::Int32, 0},
        {"registroFiltroAno", 7948, K::Int32, 0},
        {"registroFiltroGrupo", 7952, K::Int32, 0},
        {"registroFiltroRespuesta", 7956, K::Int32, 0},
        {"registroFiltroEstado", 7960, K::Int32, 0},
        {"rgEdicionLookup", 8460, K::Int32, 0},
        {"rgFiltroLookup", 8464, K::Int32, 0},
        {"tabsInfoVariasLineas", 8468, K::Flag, 0},
        {"chbInicializarRemitente", 8469, K::Flag, 0},
        {"luOrigen", 8470, K::Int32, 0},
        {"luRemitente", 8474, K::Int32, 0},
        {"luPorOrdenDe", 8478, K::Int32, 0},
        {"chbInicializarDestinatario", 8482, K::Flag, 0},
        {"luDestino", 8483, K::Int32, 0},
        {"luDestinatario", 8487, K::Int32, 0},
        {"edPoblacionDef", 8491, K::String, 40},
        {"edProvinciaDef", 8532, K::String, 30},
        {"luPais", 8563, K::UInt16, 0},
        {"edDiasRespuestaProxima", 8565, K::Int32, 0},
        {"prestamosCerradaAntes", 8569, K::Byte, 0},
        {"prestamosFiltroTipo", 8571, K::Int32, 0},
        {"prestamosFiltroEstado", 8575, K::Int32, 0},
        {"edDiasPrestamoProximo", 9079, K::Int32, 0},
        {"agendaCerradaAntes", 9083, K::Byte, 0},
        {"agendaPagina", 9084, K::Byte, 0},
        {"agendaAlturaPanel", 9085, K::Int16, 0},
        {"clientesCerradaAntes", 9587, K::Byte, 0},
        {"clientesPagina", 9588, K::Byte, 0},
        {"clientesAlturaPanel", 9589, K::Int16, 0},
        {"chbDibujarGradiente", 10091, K::Flag, 0},
        {"dirEditores", 10092, K::String, 255},
        {"dirHojaCalculo", 10923, K::String, 255},
        {"chbBarraModulosAbiertos", 11179, K::Flag, 0},
    };
    return list;
}

// Searches the table from the start for an exact, case-sensitive match; an unknown name gives
// nullptr, which the caller has to check unless the name is known to be in the table.
const OptionsRecord::FieldDef *OptionsRecord::fieldDef(const QString &name)
{
    for (const FieldDef &f : fields())
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// A zeroed record reads as flags off, numbers 0 and strings empty, because a string's length byte
// is 0.
OptionsRecord::OptionsRecord() : m_bytes(Size, '\0')
{
}

// Fields are packed, so an offset such as 711 is not a multiple of four; the Qt endian helpers
// read from such an address without needing alignment.
qint32 OptionsRecord::int32(int offset) const
{
    return qFromLittleEndian<qint32>(m_bytes.constData() + offset);
}

// The non-const data() detaches the buffer first, so a QByteArray copied earlier from bytes() does
// not change with it.
void OptionsRecord::setInt32(int offset, qint32 v)
{
    qToLittleEndian(v, m_bytes.data() + offset);
}

// The result is signed; plainValue casts it for the UInt16 fields.
qint16 OptionsRecord::int16(int offset) const
{
    return qFromLittleEndian<qint16>(m_bytes.constData() + offset);
}

void OptionsRecord::setInt16(int offset, qint16 v)
{
    qToLittleEndian(v, m_bytes.data() + offset);
}

QString OptionsRecord::string(int offset, int capacity) const
{
    // The length byte can hold up to 255 whatever the capacity is. Capping it keeps a damaged
    // length from running into the next field: a length of 200 in a field for 15 characters gives
    // 15.
    const int length = std::min(byte(offset), capacity);
    return QString::fromLatin1(m_bytes.constData() + offset + 1, length);
}

// Text is stored as Latin-1, one byte a character, and cut to the capacity. "1.8012" in the
// version field becomes the length byte 4 followed by "1.80".
void OptionsRecord::setString(int offset, int capacity, const QString &text)
{
    const QByteArray b = text.toLatin1().left(capacity);
    setByte(offset, int(b.size()));
    // Clears the whole capacity before copying, so the end of a longer earlier text does not stay
    // in the file behind a shorter new one.
    std::memset(m_bytes.data() + offset + 1, 0, size_t(capacity));
    std::memcpy(m_bytes.data() + offset + 1, b.constData(), size_t(b.size()));
}

// Layout within a font field: length byte and name in bytes 0 to 50, size at 52, style at 56,
// colour at 60, character set at 64. The remaining bytes are not read.
OptionsRecord::FontRecord OptionsRecord::font(int offset) const
{
    FontRecord f;
    f.name = string(offset, 50);
    f.size = int32(offset + 52);
    f.style = byte(offset + 56);
    f.color = quint32(int32(offset + 60));
    f.charset = byte(offset + 64);
    return f;
}

void OptionsRecord::setFont(int offset, const FontRecord &f)
{
    // Zeroes the full 116 bytes first, so the gaps between the parts and the tail after the
    // character set have a fixed content.
    std::memset(m_bytes.data() + offset, 0, 116);
    setString(offset, 50, f.name);
    setInt32(offset + 52, f.size);
    setByte(offset + 56, f.style);
    setInt32(offset + 60, qint32(f.color));
    setByte(offset + 64, f.charset);
}

// A date is stored as a double that counts days, with the time of day as the fraction; 0 is
// printed by text as "no date".
double OptionsRecord::date(int offset) const
{
    return qFromLittleEndian<double>(m_bytes.constData() + offset);
}

void OptionsRecord::setDate(int offset, double dayCount)
{
    qToLittleEndian(dayCount, m_bytes.data() + offset);
}

// Day 0 is 30 December 1899. 1 January 1900 at 18:00 is two days later plus three quarters of a
// day, so it gives 2.75.
double OptionsRecord::toDayCount(const QDateTime &when)
{
    const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(when.date())) + when.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime OptionsRecord::fromDayCount(double days)
{
    // Rounds down, not towards zero, so the fraction is positive before day 0 too: -0.25 becomes
    // day -1 plus 0.75, which is 29 December 1899 at 18:00, the moment toDayCount turns into
    // -0.25.
    const qint64 whole = qint64(std::floor(days));
    // Rounding to whole milliseconds removes the small error of the binary fraction. Should it
    // round up to a full day, addMSecs carries over into the next date.
    const int ms = int(std::llround((days - double(whole)) * 86400000.0));
    return QDateTime(QDate(1899, 12, 30).addDays(whole), QTime(0, 0)).addMSecs(ms);
}

// The version starts as "0.00", which sorts before "1.80", so load treats a record made from
// defaults as an old one and sets the two state filters to -1.
OptionsRecord OptionsRecord::defaults(const QString &programDir, int screenWidth)
{
    OptionsRecord r;
    r.setString(Version, 4, QStringLiteral("0.00"));
    // The password field is refilled as the access password wants it (no password).
    r.setByte(PasswordField, 50);
    // Touches bytes from SecurityBlock on only, so the version and password byte set above are
    // kept.
    r.resetKeepingSecurity(programDir, screenWidth);
    return r;
}

// Puts back the defaults behind the security block. The block is cleared first, so an option not
// set below ends up off, 0 or empty; only defaults other than zero need a line here.
void OptionsRecord::resetKeepingSecurity(const QString &programDir, int screenWidth)
{
    std::memset(m_bytes.data() + SecurityBlock, 0, size_t(Size - SecurityBlock));
    // Each name must match a table entry exactly, because the pointer from fieldDef is used
    // without a check. Renaming an option in the table means renaming it here too.
    for (const char *on : {"chbPosicionVentanas", "chbParamVentanas", "chbBotonera", "chbNombresBotones", "chbBarraEstado",
                           "chbMaximizarMemos", "chbAvisarDatosInseguros", "chbShowHint", "chbAvisarBackup",
                           "chbBarraTareas", "chbPanelTitulo", "chbVerTabsInfo", "chbConfirmarBorrar",
                           "chbCambiarVentanaInfo", "chbDibujarGradiente", "chbBarraModulosAbiertos"})
        setFlag(fieldDef(QString::fromLatin1(on))->offset, true);
    // chbGridsBold, and chbWrapToolBars below it. A width of 1024 turns both on, 800 only the
    // second, 640 neither.
    setFlag(700, screenWidth > 800);
    setFlag(716, screenWidth > 640);
    setInt32(DiasBackup, 10);
    // cbPosBotonera.
    setByte(715, 1);
    setString(DirDatos, 255, QDir(programDir).filePath(QStringLiteral("Datos")));
    setInt32(Puerto, 12009);
#ifdef Q_OS_WIN
    setString(DirBackup, 255, QStringLiteral("A:\\"));
#else
    // No floppy drive here: the user's documents folder, else the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setString(DirBackup, 255, documents.isEmpty() ? QDir::homePath() : documents);
#endif
    setInt32(VentanaIni, 2);
    // The incoming and outgoing counters of the register and their years; the cleared block would
    // otherwise leave them at 0 instead of -1.
    for (const int counter : {7924, 7928, 7932, 7936})
        setInt32(counter, -1);
    // rgEdicionLookup, followed by the day counts edDiasRespuestaProxima and
    // edDiasPrestamoProximo.
    setInt32(8460, 1);
    setInt32(8565, 7);
    setInt32(9079, 7);
    resetAppearance(Appearance::Both, screenWidth);
}

// Fonts are reset unless only colours are asked for, and colours unless only fonts are, so Both
// passes the two tests.
void OptionsRecord::resetAppearance(Appearance what, int screenWidth)
{
    if (what != Appearance::Colors) {
        // The starting font is the FontRecord default, Arial 8 in black, and the others are copies
        // of it with changes. The order of the copies matters: memo is taken from edit after the
        // bold bit is set, so it is bold and 9 points, while notes comes from general and is 9
        // points but not bold.
        const FontRecord general;
        FontRecord edit = general;
        edit.style |= 1;
        FontRecord memo = edit;
        memo.size += 1;
        FontRecord info = general;
        info.size += 1;
        info.color = Navy;
        if (screenWidth > 800)
            info.style |= 1;
        FontRecord notes = general;
        notes.size += 1;
        notes.color = Black;
        // In order: edFontForms, edFontCabeceraGrids, edFontGrids, edFontEdicion,
        // edFontEdicionMemo, edFontInfo, edFontImp and edFontMemoImp.
        setFont(3562, general);
        setFont(3678, general);
        setFont(3794, general);
        setFont(3910, edit);
        setFont(5538, memo);
        setFont(4026, info);
        setFont(974, general);
        setFont(4142, notes);
    }
    if (what != Appearance::Fonts) {
        // In order: edColorTextoResaltado, edColorGrids, edColorEspecialGrids,
        // edColorControlesInfo and edColorCamposConFoco. rgb puts red in the lowest byte, so 255,
        // 255, 225 is stored as 0xE1FFFF.
        setInt32(3042, qint32(Navy));
        setInt32(3046, qint32(rgb(255, 255, 255)));
        setInt32(3050, qint32(rgb(244, 240, 247)));
        setInt32(3054, qint32(rgb(255, 255, 225)));
        setInt32(3058, qint32(rgb(224, 255, 255)));
    }
}

// The record is set to defaults before the file is touched, so each way out leaves a complete
// record. A missing file counts as success; false means that an existing file could not be opened.
// grown must point to a bool, and becomes false only when exactly Size bytes were read.
bool OptionsRecord::readFrom(const QString &path, const QString &programDir, int screenWidth, bool *grown)
{
    *this = defaults(programDir, screenWidth);
    *grown = true;
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Asks for one byte more than a record, so a longer file shows up as Size + 1 bytes and is
    // told apart from an exact one without reading the rest of it.
    const QByteArray bytes = f.read(Size + 1);
    // A file of 5,000 bytes replaces bytes 0 to 4,999 and leaves the defaults from 5,000 on. A
    // longer one is cut to Size, so the buffer keeps its length either way.
    if (bytes.size() == Size) {
        m_bytes = bytes;
        *grown = false;
    } else {
        // An older, shorter (or damaged, longer) file keeps its leading settings.
        m_bytes.replace(0, std::min<qsizetype>(bytes.size(), Size), bytes.left(Size));
    }
    return true;
}

// Reads, counts the start, compares versions, then stamps the new one; the comparison has to come
// before the stamp. When the file had the exact size nothing is written here, so the raised count
// and new version reach the disk at the next save.
OptionsRecord::LoadResult OptionsRecord::load(const QString &path, const QString &programVersion, const QString &programDir,
                                              int screenWidth, bool countStart)
{
    LoadResult result;
    result.readError = !readFrom(path, programDir, screenWidth, &result.rewritten);
    if (result.readError) {
        *this = defaults(programDir, screenWidth);
        result.rewritten = true;
    }
    if (countStart)
        setInt32(NumArranques, int32(NumArranques) + 1);
    const QString stored = string(Version, 4);
    const QString own = programVersion.left(4);
    // A comparison of text, character by character, which orders versions rightly as long as they
    // have the form "n.nn": "1.79" sorts before "1.80".
    if (stored < own) {
        result.olderVersion = true;
        if (stored < QLatin1String("1.80")) {
            // Records from before 1.80 get -1 in the documentosFiltroEstado and
            // registroFiltroEstado fields, in place of what they held.
            setInt32(EstadoDocumentos, -1);
            setInt32(EstadoRegistro, -1);
        }
    }
    setString(Version, 4, own);
    if (result.rewritten)
        save(path);
    return result;
}

// QSaveFile writes to a temporary file and replaces the target at commit. Each earlier return
// drops the temporary, so the old options file stays as it was.
bool OptionsRecord::save(const QString &path) const
{
    if (!FileSafety::writableTarget(path))
        return false;
    QSaveFile f(path);
    // A short write counts as a failure too, so a truncated record is not committed.
    if (!f.open(QIODevice::WriteOnly) || f.write(m_bytes) != Size)
        return false;
    FileSafety::restrictToOwner(f);
    return f.commit();
}

bool OptionsRecord::isRecordFile(const QString &path)
{
    if (!FileSafety::isRegularFile(path))
        return false;
    QFile f(path);
    // Older records are shorter; a damaged one may have grown a little.
    if (f.size() < 5 || f.size() > 2 * Size || !f.open(QIODevice::ReadOnly))
        return false;
    // The head is the version string as setString stores it: a length byte of 4, then digit, dot,
    // digit, digit. "1.80" is the bytes 04 31 2E 38 30.
    const QByteArray head = f.read(5);
    return head.size() == 5 && head.at(0) == 4 && QChar::isDigit(uchar(head.at(1))) && head.at(2) == '.'
           && QChar::isDigit(uchar(head.at(3))) && QChar::isDigit(uchar(head.at(4)));
}

// Reads a field by its kind. UInt16 goes through the signed reader and is cast back, so the bytes
// FF FF give 65535 and not -1.
QVariant OptionsRecord::plainValue(const FieldDef &f) const
{
    switch (f.kind) {
    case Kind::Flag: return flag(f.offset);
    case Kind::Byte: return byte(f.offset);
    case Kind::Int16: return int16(f.offset);
    case Kind::UInt16: return quint16(int16(f.offset));
    case Kind::Int32: return int32(f.offset);
    case Kind::String: return string(f.offset, f.capacity);
    case Kind::Date: return date(f.offset);
    case Kind::Color:
    case Kind::Font: return {};
    }
    return {};
}

// Red is the lowest byte of a Windows colour, so the bytes are printed from low to high: 0x800000
// gives "#000080".
QString OptionsRecord::colorName(quint32 c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xff, 2, 16, QLatin1Char('0'))
        .arg(c >> 8 & 0xff, 2, 16, QLatin1Char('0'))
        .arg(c >> 16 & 0xff, 2, 16, QLatin1Char('0'));
}

// Colours, dates, fonts and flags have a form of their own; other kinds take the text of
// plainValue. A default font reads "Arial,8,style=0,color=#000000,charset=1".
QString OptionsRecord::text(const FieldDef &f) const
{
    switch (f.kind) {
    case Kind::Color: return colorName(quint32(int32(f.offset)));
    case Kind::Date: {
        const double d = date(f.offset);
        return d == 0 ? QStringLiteral("0") : fromDayCount(d).toString(Qt::ISODate);
    }
    case Kind::Font: {
        const FontRecord r = font(f.offset);
        return QStringLiteral("%1,%2,style=%3,color=%4,charset=%5")
            .arg(r.name).arg(r.size).arg(r.style).arg(colorName(r.color)).arg(r.charset);
    }
    case Kind::Flag: return flag(f.offset) ? QStringLiteral("1") : QStringLiteral("0");
    default: return plainValue(f).toString();
    }
}
