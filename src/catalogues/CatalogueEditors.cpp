#include "catalogues/CatalogueEditors.h"

#include "base/Messages.h"
#include "editors/TFormVerMemo.h"
#include "ui/DataControls.h"
#include "tools/tBotonFecha.h"
#include "ui/Icons.h"
#include "ui/Utilidades.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

namespace {
// One row of the table: the function code picks it, className becomes the window's object name and
// nameLabel the label of the name box.
struct Member
{
    int code;
    const char *className;
    const char *nameLabel;
};
// The members that have a name and notes only.
const Member simpleMembers[] = {
    {3, "TFormEditarGrupoDoc", "&Grupo"},
    {4, "TFormEditarGrupoReg", "&Grupo"},
    {5, "TFormEditarTipoDocDoc", "&Tipo de documento"},
    {6, "TFormEditarTipoDocReg", "&Tipo de documento"},
    {9, "TFormEditarIdioma", "&Idioma"},
    {12, "TFormEditarTipoSoporte", "&Tipo de soporte"},
};

} // namespace

// One class stands for several members, so the object name comes from outside to tell the windows
// apart.
TFormEditarSencillo::TFormEditarSencillo(int functionCode, const QString &className, const QString &nameLabel,
                                         TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(functionCode, data, options, parent)
{
    setObjectName(className);
    addNameRow(nameLabel);
    addNotesRow();
}

// Returns null for a code not in the table, such as 7, 8, 11 or 18, which have classes of their
// own below. The caller must test for it.
TFormEditarCatalogo *crearEditorSencillo(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
{
    for (const Member &m : simpleMembers)
        if (m.code == functionCode)
            return new TFormEditarSencillo(functionCode, QString::fromLatin1(m.className), QString::fromUtf8(m.nameLabel), data,
                                           options, parent);
    return nullptr;
}

TFormEditarAutor::TFormEditarAutor(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(8, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarAutor"));
    addNameRow(QStringLiteral("A&utor"));
    edCargo = addBoxRow(QStringLiteral("edCargo"), QStringLiteral("Ca&rgo"), QStringLiteral("sCargo"));
    addNotesRow();
}

// The only editor here without a notes row.
TFormEditarPais::TFormEditarPais(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(18, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarPais"));
    addNameRow(QStringLiteral("&País"));
}

TFormEditarTipoFichero::TFormEditarTipoFichero(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(11, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarTipoFichero"));
    addNameRow(QStringLiteral("&Tipo de fichero"));
    mExtensiones = new QPlainTextEdit(PanelDatos);
    mExtensiones->setObjectName(QStringLiteral("mExtensiones"));
    // Tab moves to the next box instead of putting a tab character into the list of extensions.
    mExtensiones->setTabChangesFocus(true);
    mExtensiones->setToolTip(QStringLiteral("Extensions without the dot, one per line"));
    addRow(QStringLiteral("&Extensiones"), mExtensiones);
    binder->bind(mExtensiones, QStringLiteral("mExtensiones"));
    Configurar_Memo(mExtensiones, dataSet(), QStringLiteral("mExtensiones"), m_options);
    addNotesRow();
}

bool TFormEditarTipoFichero::acceptAllowed() const
{
    return hasName() && !mExtensiones->toPlainText().trimmed().isEmpty();
}

TFormEditarProyecto::TFormEditarProyecto(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(7, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarProyecto"));
    addNameRow(QStringLiteral("&Proyecto"));
    edCodigo = addBoxRow(QStringLiteral("edCodigo"), QStringLiteral("Có&digo"), QStringLiteral("sCodigo"));

    luCliente = new LookupBox(data->TblClientes, QStringLiteral("sNombre"), PanelDatos);
    luCliente->setObjectName(QStringLiteral("luCliente"));
    BtnClientes = new QToolButton(PanelDatos);
    BtnClientes->setObjectName(QStringLiteral("BtnClientes"));
    BtnClientes->setIcon(Icons::standard(QStyle::SP_DirHomeIcon));
    BtnClientes->setToolTip(QStringLiteral("Clientes"));
    BtnLimpiarCliente = clearButton(QStringLiteral("BtnLimpiarCliente"));
    addRow(QStringLiteral("C&liente"), boxRow(PanelDatos, {luCliente, BtnClientes, BtnLimpiarCliente}), luCliente);
    binder->bind(luCliente, QStringLiteral("pCliente"));
    // A typed name the list lacks is handed to Crear_Desde_Lookup with 17, the clients' code, and
    // the box it came from.
    luCliente->notInList = [this](LookupBox *box, const QString &text) {
        Crear_Desde_Lookup(17, box, text, m_data, m_options);
    };
    connect(BtnClientes, &QToolButton::clicked, this, [this] { openCatalogue(QStringLiteral("AccClientes"), {luCliente}); });
    connect(BtnLimpiarCliente, &QToolButton::clicked, luCliente, &LookupBox::clearKey);

    edFechaIni = new QLineEdit(PanelDatos);
    edFechaIni->setObjectName(QStringLiteral("edFechaIni"));
    BtnFechaIni = new tBotonFecha(edFechaIni, PanelDatos);
    BtnFechaIni->setObjectName(QStringLiteral("BtnFechaIni"));
    addRow(QStringLiteral("&Inicio"), boxRow(PanelDatos, {edFechaIni, BtnFechaIni}), edFechaIni);
    // Validar_Datos reads this box again as dd/MM/yyyy, so its text must stay in that form.
    binder->bindDate(edFechaIni, QStringLiteral("FechaIni"));
    edFechaFin = new QLineEdit(PanelDatos);
    edFechaFin->setObjectName(QStringLiteral("edFechaFin"));
    BtnFechaFin = new tBotonFecha(edFechaFin, PanelDatos);
    BtnFechaFin->setObjectName(QStringLiteral("BtnFechaFin"));
    addRow(QStringLiteral("&Terminación"), boxRow(PanelDatos, {edFechaFin, BtnFechaFin}), edFechaFin);
    binder->bindDate(edFechaFin, QStringLiteral("FechaFin"));
    for (tBotonFecha *b : {BtnFechaIni, BtnFechaFin}) {
        b->setToolTip(QStringLiteral("Seleccionar una fecha"));
        b->fVacia = true;
    }
    addNotesRow();
}

bool TFormEditarProyecto::Validar_Datos()
{
    const auto dayOf = [](const QLineEdit *box) -> qint64 {
        const QDate d = QDate::fromString(box->text().trimmed(), Utilidades::dateSettings().shortDateFormat);
        return d.isValid() ? d.toJulianDay() : -1;
    };
    const qint64 start = std::max<qint64>(dayOf(edFechaIni), 0);
    qint64 end = dayOf(edFechaFin);
    if (end < 0)
        end = start;
    if (start > end) {
        // Named by the end date's caption, as the loan editor names its boxes.
        Messages::Avisar(QStringLiteral("Warning"),
                         QStringLiteral("Final date can not be previous to initial date\r\r\"%1\"").arg(captionOf(this, edFechaFin)),
                         Messages::Warning);
        edFechaFin->setFocus();
        return false;
    }
    return true;
}
