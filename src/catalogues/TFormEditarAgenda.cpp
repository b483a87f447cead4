/*
 * Lays out one address dialog for several function codes, with code 17 getting its own object name
 * and first caption. Each box is bound to a field of the record, and the buttons beside the phone,
 * mail and web boxes act on the text shown at that moment, saved or not. For a new record the base
 * calls afterInsert, which adds the function code and the default place before the boxes are
 * loaded. beforeShow and the event filter then adapt the dialog to the current mode.
 */
#include "catalogues/TFormEditarAgenda.h"

#include "editors/TFormVerMemo.h"
#include "ui/DataControls.h"
#include "formats/OptionsRecord.h"
#include "ui/Utilidades.h"
#include "ui/Icons.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

TFormEditarAgenda::TFormEditarAgenda(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(functionCode, data, options, parent)
{
    const bool client = functionCode == 17;
    setObjectName(client ? QStringLiteral("TFormEditarCliente") : QStringLiteral("TFormEditarAgenda"));
    addNameRow(client ? QStringLiteral("C&liente") : QStringLiteral("No&mbre"));
    // Labels are converted from UTF-8 because they carry accented letters; object and field names
    // are plain ASCII, for which Latin-1 is enough.
    auto box = [this](const char *name, const char *label, const char *field) {
        return addBoxRow(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field));
    };
    // Returns the text box and hands the button back through the reference, which sets the member
    // pointer passed in. The clicks are connected further down, once both exist.
    auto withButton = [this](const char *name, const char *label, const char *field, QToolButton *&button, const char *buttonName,
                             const char *hint, QStyle::StandardPixmap icon) {
        auto *b = new QLineEdit(PanelDatos);
        b->setObjectName(QString::fromLatin1(name));
        button = new QToolButton(PanelDatos);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setToolTip(QString::fromLatin1(hint));
        button->setIcon(Icons::standard(icon));
        auto *row = new QWidget(PanelDatos);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(b, 1);
        l->addWidget(button);
        // b is passed as buddy because the row is only an unnamed container; the caption's
        // shortcut and name must refer to the box.
        addRow(QString::fromUtf8(label), row, b);
        binder->bind(b, QString::fromLatin1(field));
        return b;
    };
    edCodigoCliente = box("edCodigoCliente", "Cód&igo", "sCodigoCliente");
    edContacto = box("edContacto", "Con&tacto", "sContacto");
    edNif = box("edNif", "&NIF/CIF", "sId");
    edTelefono = withButton("edTelefono", "Telé&fono", "sTelefono", BtnTfno, "BtnTfno", "Make a phone call to the phone number",
                            QStyle::SP_MediaPlay);
    edMovil = withButton("edMovil", "Móvi&l", "sMovil", BtnMovil, "BtnMovil", "Make a phone call to the mobile phone number",
                         QStyle::SP_MediaPlay);
    edFax = withButton("edFax", "Fa&x", "sFax", BtnFax, "BtnFax", "Make a phone call to the fax number", QStyle::SP_MediaPlay);
    edEmail = withButton("edEmail", "&Email", "sEmail", BtnMail, "BtnMail", "Send an eMail to the electronic mail address",
                         QStyle::SP_ArrowForward);
    edWeb = withButton("edWeb", "&Web", "sWeb", BtnWeb, "BtnWeb", "Visit the web page", QStyle::SP_ArrowForward);
    mDireccion = new QPlainTextEdit(PanelDatos);
    mDireccion->setObjectName(QStringLiteral("mDireccion"));
    mDireccion->setTabChangesFocus(true);
    mDireccion->setMaximumHeight(70);
    addRow(QStringLiteral("&Dirección"), mDireccion);
    binder->bind(mDireccion, QStringLiteral("mDireccion"));
    Configurar_Memo(mDireccion, dataSet(), QStringLiteral("mDireccion"), m_options);
    edCodigo = box("edCodigo", "C. Po&stal", "sCodigo");
    edPoblacion = box("edPoblacion", "Po&blación", "sPoblacion");
    edProvincia = box("edProvincia", "Pro&vincia", "sProvincia");
    luPais = new LookupBox(data->TblPaises, QStringLiteral("sNombre"), PanelDatos);
    luPais->setObjectName(QStringLiteral("luPais"));
    luPais->setEditable(false);   // a fixed list of the countries
    addRow(QStringLiteral("&País"), luPais);
    binder->bind(luPais, QStringLiteral("pPais"));
    // The box is not editable, so a choice can't be erased as text; eventFilter watches its keys
    // to offer a way back to no country.
    luPais->installEventFilter(this);
    addNotesRow(QStringLiteral("N&otas"));

    // Builds a click handler for one number box. The texts are read on the click, not here, so a
    // number just typed is the one dialled.
    const auto dial = [this](QLineEdit *number) {
        return [this, number] { TapiDialer.dial(edNombre->text(), number->text()); };
    };
    connect(BtnTfno, &QToolButton::clicked, this, dial(edTelefono));
    connect(BtnMovil, &QToolButton::clicked, this, dial(edMovil));
    connect(BtnFax, &QToolButton::clicked, this, dial(edFax));
    connect(BtnMail, &QToolButton::clicked, this, [this] { Utilidades::abrirDocumento(edEmail->text()); });
    connect(BtnWeb, &QToolButton::clicked, this, [this] { Utilidades::abrirDocumento(edWeb->text()); });
}

// Runs between the insert and the loading of the boxes, so the values set here are what the user
// first sees. Codes other than 17 record their own code in pFuncion: an entry made with code 20
// gets 20, while code 17 leaves that field alone.
void TFormEditarAgenda::afterInsert(const QString &name)
{
    DataSet *ds = dataSet();
    if (functionCode() != 17)
        ds->setValue(QStringLiteral("pFuncion"), functionCode());
    TFormEditarCatalogo::afterInsert(name);
    // A copy takes the defaults too.
    const QString town = m_options.value(QStringLiteral("edPoblacionDef")).toString();
    const QString province = m_options.value(QStringLiteral("edProvinciaDef")).toString();
    // An empty default is written as null, not as an empty string. It also overwrites a copied
    // value: copying a record with a town while the default is empty gives a copy with no town.
    ds->setValue(QStringLiteral("sPoblacion"), town.isEmpty() ? QVariant() : QVariant(town));
    ds->setValue(QStringLiteral("sProvincia"), province.isEmpty() ? QVariant() : QVariant(province));
    ds->setValue(QStringLiteral("pPais"), m_options.value(QStringLiteral("luPais")).toInt());
}

// The state is set in both directions because it outlasts the run: after a deletion, the next edit
// in the same dialog has to enable the buttons again.
void TFormEditarAgenda::beforeShow()
{
    for (QToolButton *b : {BtnTfno, BtnMovil, BtnFax})
        b->setEnabled(mode() != meEliminar);
}

bool TFormEditarAgenda::eventFilter(QObject *watched, QEvent *event)
{
    // Backspace or Delete in the country list clears the country.
    if (watched == luPais && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Deletion mode is left out because the record is only displayed there. Other keys fall
        // through to the base filter.
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && mode() != meEliminar) {
            luPais->setKey(QVariant());
            // The key was changed from code, so the Accept button is refreshed here directly;
            // returning true then keeps the key event from the box.
            acceptRule();
            return true;
        }
    }
    return TFormEditarCatalogo::eventFilter(watched, event);
}
