/*
 * Builds and runs a modal dialog that shows, edits, adds, copies or deletes one record, spread
 * over tabbed pages of bound boxes. The constructors make the pages once; Ejecutar is then called
 * for each use. It picks the data set, the list's own query for viewing and its live twin
 * otherwise, points the binder at it and fills the window through showRecord. User edits arrive in
 * changed, which counts them only while m_shown is set. Accepting goes through validate and
 * postRecord, and closing goes through done, which cancels whatever was not posted. The folder is
 * held in m_folder and becomes the field pPath only on acceptance.
 */
#include "documents/TFormEditarDocumento.h"

#include "catalogues/LocationWindows.h"
#include "catalogues/TFormEditarCatalogo.h"
#include "catalogues/VolumeId.h"
#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/Schema.h"
#include "datastore/TableUtils.h"
#include "documents/DocumentImage.h"
#include "editors/TFormEditarDocRtf.h"
#include "richtext/RtfDocument.h"
#include "editors/TFormVerMemo.h"
#include "ui/BusyCursor.h"
#include "ui/Aspecto.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"
#include "formats/OptionsRecord.h"
#include "ui/Utilidades.h"
#include "tools/tBotonFecha.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// A replaceable function, so that a caller can answer the file question without a dialog. Whatever
// is put here must return an empty string for "nothing chosen", since both callers test for that
// alone.
std::function<QString(QWidget *, const QString &, const QString &, const QString &)> TFormEditarDocumento::chooseFile =
    [](QWidget *parent, const QString &title, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    };

namespace {
// Each pair holds the field of the person's key and the field of the date. The index is shared
// with personCaptions, personTitles, luPersona and edFechaPersona, so an entry added, removed or
// moved here must be changed in all of them.
const char *const personFields[5][2] = {{"pAutor", "FechaCreado"}, {"pRevisado", "FechaRevisado"}, {"pAprobado", "FechaAprobado"},
                                        {"pAceptado", "FechaAceptado"}, {"pValidado", "FechaValidado"}};
// The & marks the shortcut letter. The accents are UTF-8 bytes, so these texts and personTitles go
// through fromUtf8; fromLatin1 would break them.
const char *const personCaptions[5] = {"Crea&do", "Revi&sado", "Apr&obado", "Acep&tado", "Va&lidado"};
const char *const personTitles[5] = {"Fecha de creación", "Fecha de revisión", "Fecha de aprobación", "Fecha de aceptación",
                                     "Fecha de validación"};

// A page that scrolls only when the screen is too small for it: it asks for the whole of its fields.
class PageScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // QScrollArea limits its own hint to a modest size, which would bring scroll bars up on a
    // large page even where the screen has room. The width of the vertical bar is added so that
    // its appearance does not cover fields or call for a horizontal one.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // The frame counts on both sides. The pages made by page() have no frame, so it adds 0 for
        // them.
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
    }
};

// The cast is not checked: the widget must already have a QFormLayout as its layout, as formLayout
// gives to the pages and group boxes here.
QFormLayout *formOf(QWidget *w)
{
    return static_cast<QFormLayout *>(w->layout());
}

} // namespace

// The part shared by every window built on this class: all pages except Datos and Autor, the
// buttons and the navigator. The twin's name comes from m_list, so m_list has to be set before
// m_live. The binder starts on the live query, and Ejecutar points it at the right set on each
// run. edNombre is created here without a place in a form; the constructor that delegates to this
// one puts it in its first page.
TFormEditarDocumento::TFormEditarDocumento(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : QDialog(parent), m_data(data), m_options(options), m_code(functionCode), m_list(qobject_cast<Query *>(data->DataSet_Funcion(functionCode))),
      m_live(qobject_cast<Query *>(data->dataSet(TableUtils::twinName(m_list->name())))), m_ds(m_live), m_binder(new DataBinder(m_live, this))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Every page's tab in sight: the editor is as wide as its row of tabs at least.
    PageControl->setUsesScrollButtons(false);
    layout->addWidget(PageControl, 1);
    // Boxes also change while a record is being loaded, so the slot itself sorts out, by m_shown,
    // which signals come from the user.
    connect(m_binder, &DataBinder::changed, this, &TFormEditarDocumento::changed);
    edNombre = new QLineEdit(this);
    edNombre->setObjectName(QStringLiteral("edNombre"));
    m_binder->bind(edNombre, QStringLiteral("sNombre"));
    // Keeps the bold title at the head of the other pages in step while the name is being typed.
    connect(edNombre, &QLineEdit::textChanged, this, [this](const QString &t) {
        for (QLabel *l : std::as_const(m_titles))
            l->setText(t);
    });

    // Adicional.
    tsAdicional = page(QStringLiteral("tsAdicional"), QStringLiteral("Adicional"));
    // Each group box has a form of its own and takes a whole row of the page. chainPageFields
    // reaches the boxes inside it as children of that row.
    auto group = [this](const char *caption) {
        auto *g = new QGroupBox(QString::fromUtf8(caption), tsAdicional);
        formLayout(g);
        formOf(tsAdicional)->addRow(g);
        return g;
    };
    QGroupBox *loan = group(" Préstamo ");
    edPrestadoA = new QLineEdit(loan);
    edPrestadoA->setObjectName(QStringLiteral("edPrestadoA"));
    m_binder->bindDisplay(edPrestadoA, QStringLiteral("sPrestadoA"));
    formOf(loan)->addRow(QStringLiteral("Prestado a"), edPrestadoA);
    edFechaPrestamo = new QLineEdit(loan);
    m_binder->bindDisplay(edFechaPrestamo, QStringLiteral("FechaPrestamo"), Utilidades::dateSettings().shortDateFormat);
    formOf(loan)->addRow(QStringLiteral("Prestado"), edFechaPrestamo);
    edFechaLimite = new QLineEdit(loan);
    m_binder->bindDisplay(edFechaLimite, QStringLiteral("FechaLimiteDevolucion"), Utilidades::dateSettings().shortDateFormat);
    formOf(loan)->addRow(QStringLiteral("Límite de devolución"), edFechaLimite);
    QGroupBox *purchase = group(" Compra ");
    edFechaCompra = dateBox(QStringLiteral("edFechaCompra"), QStringLiteral("FechaCompra"), QStringLiteral("Fecha de compra"));
    // dateBox returns the text box, whose parent is the holder with the calendar button. The
    // holder is what goes in the form; adding the box alone would pull it away from its button.
    formOf(purchase)->addRow(QStringLiteral("&Fecha de compra"), edFechaCompra->parentWidget());
    edPrecioCompra = new QLineEdit(purchase);
    edPrecioCompra->setObjectName(QStringLiteral("edPrecioCompra"));
    // Ten characters hold seven digits, the decimal separator and two decimals: 7 + 1 + 2.
    edPrecioCompra->setMaxLength(10);
    edPrecioCompra->setValidator(new AmountValidator(0, 9999999, 2, edPrecioCompra));
    formOf(purchase)->addRow(QStringLiteral("&Precio de compra"), edPrecioCompra);
    m_binder->bind(edPrecioCompra, QStringLiteral("PrecioCompra"));
    // The number is the code handed to Crear_Desde_Lookup when the typed text is not in the list;
    // the last name is the action that opens the catalogue from the button beside the box.
    luCentroCompra = lookup(purchase, QStringLiteral("luCentroCompra"), QStringLiteral("Co&mprado en"), 21, data->TblCentrosCompra, QStringLiteral("pCentroCompra"),
                            QStringLiteral("sNombre"), QStringLiteral("AccCentrosCompra"));
    QGroupBox *book = group(" Libro ");
    luEditorial = lookup(book, QStringLiteral("luEditorial"), QStringLiteral("&Editorial"), 20, data->TblEditoriales, QStringLiteral("pEditorial"), QStringLiteral("sNombre"),
                         QStringLiteral("AccEditoriales"));
    edISBN = textBox(book, "edISBN", "EAN / IS&BN", "sISBN");
    QGroupBox *state = group(" Estado ");
    edFechaCaducidad = dateBox(QStringLiteral("edFechaCaducidad"), QStringLiteral("FechaCaducidad"), QStringLiteral("Fecha de caducidad del documento"));
    formOf(state)->addRow(QStringLiteral("Cad&ucidad"), edFechaCaducidad->parentWidget());
    edFechaDestruccion = dateBox(QStringLiteral("edFechaDestruccion"), QStringLiteral("FechaDestruccion"),
                                 QStringLiteral("Fecha de destrucción del documento"));
    formOf(state)->addRow(QStringLiteral("&Destrucción"), edFechaDestruccion->parentWidget());

    // Ubicación.
    tsUbicacion = page(QStringLiteral("tsUbicacion"), QStringLiteral("Ubicación"));
    auto *physical = new QGroupBox(QStringLiteral(" Ubicación física del documento "), tsUbicacion);
    formLayout(physical);
    formOf(tsUbicacion)->addRow(physical);
    luUbicacion = lookup(physical, QStringLiteral("luUbicacion"), QStringLiteral("&Ubicación"), 10, data->TblUbicaciones, QStringLiteral("pUbicacion"),
                         QStringLiteral("sNombre"), QStringLiteral("AccUbicaciones"));
    // A second box on the same field, pUbicacion, listing the codes instead of the names. It
    // passes no catalogue action, so its row has only the clear button until the selection button
    // is added below.
    luUbicacionCodigo = lookup(physical, QStringLiteral("luUbicacionCodigo"), QStringLiteral("Có&digo"), 10, data->TblUbicaciones, QStringLiteral("pUbicacion"),
                               QStringLiteral("sCodigo"));
    BtnSelecUbicacion = new QToolButton(physical);
    BtnSelecUbicacion->setObjectName(QStringLiteral("BtnSelecUbicacion"));
    BtnSelecUbicacion->setToolTip(QStringLiteral("Seleccionar ubicación"));
    BtnSelecUbicacion->setIcon(Icons::standard(QStyle::SP_DirOpenIcon));
    // Relies on lookup() having put the box in a holder with a layout: the button joins that row,
    // after the clear button.
    luUbicacionCodigo->parentWidget()->layout()->addWidget(BtnSelecUbicacion);
    connect(BtnSelecUbicacion, &QToolButton::clicked, this, [this] {
        qint64 key = -1;
        QString name;
        // A cancelled selection and a key of zero or less both leave the record as it was.
        if (!TFormSelecUbicacion::select(m_data, m_options, key, name, this) || key <= 0)
            return;
        // Both lists are read again before the key is set, so that they are current when the key
        // is looked for. One box then sets the field and the other only rereads it.
        luUbicacion->reload();
        luUbicacionCodigo->reload();
        luUbicacion->setKey(key);
        luUbicacionCodigo->resetToField();
    });
    // The name box and the code box show one field, so a change in either makes the other reread
    // it. The suggestions for the additional location depend on the location and are marked stale;
    // they are not queried until the list is opened.
    connect(luUbicacion, &LookupBox::keyChanged, this, [this] {
        luUbicacionCodigo->resetToField();
        m_additionalStale = true;
    });
    connect(luUbicacionCodigo, &LookupBox::keyChanged, this, [this] {
        luUbicacion->resetToField();
        m_additionalStale = true;
    });
    auto *additional = new PopupComboBox(physical);
    additional->setObjectName(QStringLiteral("cbUbicacion2"));
    additional->setEditable(true);
    // Text typed here belongs to the record only; without NoInsert, Enter would add it to the
    // suggestions.
    additional->setInsertPolicy(QComboBox::NoInsert);
    additional->beforePopup = [this] { rebuildAdditional(); };
    cbUbicacion2 = additional;
    formOf(physical)->addRow(QStringLiteral("Ad&icional"), cbUbicacion2);
    // Bound through the line edit, so what is stored is the text, whether typed or picked, and not
    // the position in the list.
    m_binder->bind(cbUbicacion2->lineEdit(), QStringLiteral("sUbicacionDetallada"));
    auto *logical = new QGroupBox(QStringLiteral(" Ubicación lógica del documento "), tsUbicacion);
    formLayout(logical);
    formOf(tsUbicacion)->addRow(logical);
    edDirectorio = new QLineEdit(logical);
    edDirectorio->setObjectName(QStringLiteral("edDirectorio"));
    edDirectorio->setReadOnly(true);
    BtnLimpiarUbicacionLogica = new QToolButton(logical);
    BtnLimpiarUbicacionLogica->setObjectName(QStringLiteral("BtnLimpiarUbicacionLogica"));
    BtnLimpiarUbicacionLogica->setIcon(Icons::standard(QStyle::SP_LineEditClearButton));
    BtnLimpiarUbicacionLogica->setToolTip(QStringLiteral("Clear the folder and file fields"));
    formOf(logical)->addRow(QStringLiteral("Directorio"), boxRow(logical, {edDirectorio, BtnLimpiarUbicacionLogica}));
    edFichero = new QLineEdit(logical);
    edFichero->setObjectName(QStringLiteral("edFichero"));
    // Bound for display: selectFile and clearFile write the field and the box themselves.
    m_binder->bindDisplay(edFichero, QStringLiteral("sFichero"));
    // Lets eventFilter open the file dialog when the user enters this box while it is empty.
    edFichero->installEventFilter(this);
    BtnFich = new QToolButton(logical);
    BtnFich->setObjectName(QStringLiteral("BtnFich"));
    BtnFich->setIcon(Icons::standard(QStyle::SP_DialogOpenButton));
    BtnFich->setToolTip(QStringLiteral("Select a file"));
    BtnAccion = new QToolButton(logical);
    BtnAccion->setObjectName(QStringLiteral("BtnAccion"));
    BtnAccion->setIcon(Icons::standard(QStyle::SP_FileLinkIcon));
    formOf(logical)->addRow(QStringLiteral("&Fichero"), boxRow(logical, {edFichero, BtnFich, BtnAccion}));
    luSoporte = lookup(logical, QStringLiteral("luSoporte"), QStringLiteral("&Soporte"), 13, data->TblSoportes, QStringLiteral("pSoporte"), QStringLiteral("sNombre"),
                       QStringLiteral("AccSoportes"));
    connect(BtnFich, &QToolButton::clicked, this, [this] {
        // The dialog starts in the record's folder, else in the last folder used, else in the home
        // folder; a folder that no longer exists is passed over at each step.
        QString folder = m_folder;
        const QString current = Utilidades::joinPath(m_folder, edFichero->text());
        if (folder.isEmpty() || !QFileInfo::exists(folder))
            folder = m_options.value(QStringLiteral("dirFicheros")).toString();
        if (folder.isEmpty() || !QFileInfo::exists(folder))
            folder = QDir::homePath();
        // When the record's file exists its full path is given in place of the folder, and the
        // dialog opens with that file selected. An empty answer leaves the record untouched.
        const QString chosen = chooseFile(this, QStringLiteral("Select a file"),
                                          Utilidades::fileExists(current) ? current : folder, QString());
        if (!chosen.isEmpty())
            selectFile(chosen);
    });
    connect(BtnLimpiarUbicacionLogica, &QToolButton::clicked, this, &TFormEditarDocumento::clearFile);
    // updateOpenButton enables this button only while the joined path exists, so that method must
    // run after each change of folder or file name.
    connect(BtnAccion, &QToolButton::clicked, this, [this] {
        Utilidades::abrirDocumento(Utilidades::joinPath(m_folder, edFichero->text()));
    });

    // Notas, Documento, Imagen.
    tsNotas = page(QStringLiteral("tsNotas"), QStringLiteral("Notas"));
    mNotas = new QPlainTextEdit(tsNotas);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    formOf(tsNotas)->addRow(mNotas);
    m_binder->bind(mNotas, QStringLiteral("mNotas"));
    Configurar_Memo(mNotas, m_live, QStringLiteral("mNotas"), options);
    tsDocumento = page(QStringLiteral("tsDocumento"), QStringLiteral("Documento"));
    mDocRtf = new QTextEdit(tsDocumento);
    mDocRtf->setObjectName(QStringLiteral("mDocRtf"));
    mDocRtf->setReadOnly(true);   // the rich-text editor brings its own toolbar and editing
    formOf(tsDocumento)->addRow(mDocRtf);
    BtnDocRtf = new QPushButton(tsDocumento);
    BtnDocRtf->setObjectName(QStringLiteral("BtnDocRtf"));
    LblDocRtf = new QLabel(tsDocumento);
    {
        auto *row = new QHBoxLayout;
        row->addWidget(BtnDocRtf);
        row->addWidget(LblDocRtf, 1);
        formOf(tsDocumento)->addRow(row);
    }
    connect(BtnDocRtf, &QPushButton::clicked, this, [this] {
        if (!m_ds)
            return;
        // The editor works on the field of m_ds directly, so the page is redrawn from the record
        // whatever the outcome. Only a saved text counts as a change, which is what enables the
        // accept button.
        const bool saved = TFormEditarDocRtf::Editar_Texto(int(m_mode), m_ds, QStringLiteral("mDocRtf"), edNombre->text(), false, this);
        showDocRtf();
        if (saved)
            changed();
    });
    tsImagen = page(QStringLiteral("tsImagen"), QStringLiteral("Imagen"));
    Imagen = new QLabel(tsImagen);
    Imagen->setObjectName(QStringLiteral("Imagen"));
    Imagen->setAlignment(Qt::AlignCenter);
    Imagen->setMinimumSize(300, 220);
    Imagen->setFrameShape(QFrame::StyledPanel);
    formOf(tsImagen)->addRow(Imagen);
    BtnBuscarImagen = new QPushButton(QStringLiteral("&Buscar"), tsImagen);
    BtnBuscarImagen->setObjectName(QStringLiteral("BtnBuscarImagen"));
    BtnEliminarImagen = new QPushButton(QStringLiteral("&Eliminar"), tsImagen);
    BtnEliminarImagen->setObjectName(QStringLiteral("BtnEliminarImagen"));
    LblTamanoImagen = new QLabel(tsImagen);
    LblTamanoImagen->setObjectName(QStringLiteral("LblTamanoImagen"));
    formOf(tsImagen)->addRow(boxRow(tsImagen, {LblTamanoImagen, BtnBuscarImagen, BtnEliminarImagen}));
    connect(BtnBuscarImagen, &QPushButton::clicked, this, [this] {
        // The remembered folder is used only while the option chbParamVentanas is on and the
        // folder still exists; otherwise the dialog starts in the home folder.
        QString folder = m_options.value(QStringLiteral("dirImagenes")).toString();
        if (!m_options.value(QStringLiteral("chbParamVentanas")).toBool() || folder.isEmpty() || !QFileInfo::exists(folder))
            folder = QDir::homePath();
        const QString chosen = chooseFile(this, QStringLiteral("Select an image"), folder, DocumentImage::fileFilter());
        if (!chosen.isEmpty())
            loadImage(chosen);
    });
    connect(BtnEliminarImagen, &QPushButton::clicked, this, [this] {
        if (Messages::Preguntar(QString(), QStringLiteral("Do you want to delete the image from current record?"), true))
            deleteImage();
    });

    // Buttons and the navigator of view mode.
    auto *buttons = new QHBoxLayout;
    const QStyle::StandardPixmap arrows[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
                                             QStyle::SP_MediaSkipForward};
    // Pointers to the members, so that one loop can create the four buttons; the three arrays must
    // keep the same order.
    QToolButton **nav[] = {&BtnPrimero, &BtnAnterior, &BtnSiguiente, &BtnUltimo};
    const char *navNames[] = {"BtnPrimero", "BtnAnterior", "BtnSiguiente", "BtnUltimo"};
    for (int i = 0; i < 4; ++i) {
        *nav[i] = new QToolButton(this);
        (*nav[i])->setObjectName(QString::fromLatin1(navNames[i]));
        (*nav[i])->setIcon(Icons::standard(arrows[i]));
        buttons->addWidget(*nav[i]);
        connect(*nav[i], &QToolButton::clicked, this, [this, i] {
            // The buttons move the list itself, so the list behind the dialog stands on the record
            // last viewed. Other modes work on the live query and must not be moved away from
            // their record.
            DataSet *list = m_list;
            if (m_mode != meVer || list->isEmpty())
                return;
            const int rows = list->recordCount();
            // Rows count from 0 and the target is held within the list. With 5 rows and the last
            // one current, next gives min(4 + 1, 4) = 4; on the first, previous gives max(0 - 1,
            // 0) = 0.
            const int target = i == 0 ? 0 : i == 1 ? std::max(list->recNo() - 1, 0) : i == 2 ? std::min(list->recNo() + 1, rows - 1) : rows - 1;
            list->moveTo(target);
            // Called by hand because Ejecutar takes the list's afterScroll hook away while the
            // dialog is open.
            showRecord();
        });
    }
    buttons->addStretch();
    addAcceptCancel(buttons, this, BtnAceptar, BtnCancelar);
    layout->addLayout(buttons);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormEditarDocumento::BtnAceptarClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// The window for documents, function code 1. The shared constructor has already made the other
// pages, so Datos and Autor are inserted at 0 and 1 to stand before them.
TFormEditarDocumento::TFormEditarDocumento(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarDocumento(1, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarDocumento"));
    setProperty("helpContext", 32020);
    // Datos.
    tsDatos = page(QStringLiteral("tsDatos"), QStringLiteral("Datos"), 0);
    const auto text = [this](QWidget *p, const char *name, const char *caption, const char *field) { return textBox(p, name, caption, field); };
    // A text box limited to whole numbers from 0 to 99999; the five characters allowed match the
    // five digits of the upper limit.
    auto number = [&text](QWidget *p, const char *name, const char *caption, const char *field) {
        QLineEdit *box = text(p, name, caption, field);
        box->setMaxLength(5);
        box->setValidator(new QIntValidator(0, 99999, box));
        return box;
    };
    // Gives edNombre, made in the shared constructor, its place. It is therefore older than the
    // buttons, which is why the tab order has to be set by chainPageFields.
    formOf(tsDatos)->addRow(QStringLiteral("&Título"), edNombre);
    formOf(tsDatos)->labelForField(edNombre)->setObjectName(QStringLiteral("LblNombre"));
    edSubtitulo = text(tsDatos, "edSubtitulo", "&Subtítulo", "sSubtitulo");
    luTipoDoc = lookup(tsDatos, QStringLiteral("luTipoDoc"), QStringLiteral("Tipo doc&umento"), 5, data->TblTiposDocDoc, QStringLiteral("pTipoDoc"), QStringLiteral("sNombre"),
                       QStringLiteral("AccTiposDocDoc"));
    luGrupo = lookup(tsDatos, QStringLiteral("luGrupo"), QStringLiteral("&Grupo"), 3, data->TblGruposDoc, QStringLiteral("pGrupo"), QStringLiteral("sNombre"),
                     QStringLiteral("AccGruposDoc"));
    edCodigo = text(tsDatos, "edCodigo", "Có&digo", "sCodigo");
    edNumero = text(tsDatos, "edNumero", "&Número", "sNumero");
    luProyecto = lookup(tsDatos, QStringLiteral("luProyecto"), QStringLiteral("&Proyecto"), 7, data->TblProyectos, QStringLiteral("pProyecto"), QStringLiteral("sNombre"),
                        QStringLiteral("AccProyectos"));
    luCliente = lookup(tsDatos, QStringLiteral("luCliente"), QStringLiteral("C&liente"), 17, data->TblClientes, QStringLiteral("pCliente"), QStringLiteral("sNombre"),
                       QStringLiteral("AccClientes"));
    luIdioma = lookup(tsDatos, QStringLiteral("luIdioma"), QStringLiteral("Idio&ma"), 9, data->TblIdiomas, QStringLiteral("pIdioma"), QStringLiteral("sNombre"),
                      QStringLiteral("AccIdiomas"));
    edVersion = text(tsDatos, "edVersion", "&Versión", "sVersion");
    edRevision = text(tsDatos, "edRevision", "&Revisión", "sRevision");
    edPaginas = number(tsDatos, "edPaginas", "Pág&inas", "NumPaginas");
    edVolumenes = number(tsDatos, "edVolumenes", "Volúm&enes", "NumVolumenes");
    edCopias = number(tsDatos, "edCopias", "C&opias", "NumCopias");
    edCopyright = text(tsDatos, "edCopyright", "Copyrig&ht", "sCopyright");
    chbConfidencial = new QCheckBox(QStringLiteral("Documento con&fidencial"), tsDatos);
    chbConfidencial->setObjectName(QStringLiteral("chbConfidencial"));
    formOf(tsDatos)->addRow(QString(), chbConfidencial);
    m_binder->bind(chbConfidencial, QStringLiteral("fConfidencial"));

    // Autor: five people, each with a date.
    tsAutor = page(QStringLiteral("tsAutor"), QStringLiteral("Autor"), 1);
    // The five boxes share one catalogue of authors and differ in the fields they write. Each date
    // goes in a row of its own under its person, without a caption.
    for (int i = 0; i < 5; ++i) {
        luPersona[i] = lookup(tsAutor, QStringLiteral("luPersona%1").arg(i), QString::fromUtf8(personCaptions[i]), 8, data->TblAutores, QString::fromLatin1(personFields[i][0]),
                              QStringLiteral("sNombre"), QStringLiteral("AccAutores"));
        edFechaPersona[i] = dateBox(QStringLiteral("edFecha%1").arg(i), QString::fromLatin1(personFields[i][1]), QString::fromUtf8(personTitles[i]));
        formOf(tsAutor)->addRow(QString(), edFechaPersona[i]->parentWidget());
    }

    // Inserting tabs in front leaves the page that was current still current, here Adicional,
    // moved from index 0 to 2. This brings the window back to Datos.
    PageControl->setCurrentIndex(0);
    // Needs luProyecto, so it has to come after the Datos page is built.
    connectProjectRule();
}

// The rule runs only for a project chosen in the open dialog. Loading a record may also change the
// key, and without these conditions it could bring up the question about the client or write to a
// record that is not being edited. A project preset on a new record is handled by Ejecutar.
void TFormEditarDocumento::connectProjectRule()
{
    connect(luProyecto, &LookupBox::keyChanged, this, [this] {
        if (m_shown && (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert))
            projectChanged();
    });
}

QLineEdit *TFormEditarDocumento::textBox(QWidget *p, const char *name, const char *caption, const char *field)
{
    auto *box = new QLineEdit(p);
    box->setObjectName(QString::fromLatin1(name));
    formOf(p)->addRow(QString::fromUtf8(caption), box);
    // The label takes the box's name with its first two letters replaced: edCodigo gives
    // LblCodigo. Names passed here need a two-letter prefix.
    formOf(p)->labelForField(box)->setObjectName(QStringLiteral("Lbl") + QString::fromLatin1(name).mid(2));
    m_binder->bind(box, QString::fromLatin1(field));
    return box;
}

TFormEditarDocumento::~TFormEditarDocumento() = default;

// Returns the inner widget, while the tab itself holds the scroll area around it; setMark and
// showPage go through that area to find a page. QTabWidget appends the tab when the index is out
// of range.
QWidget *TFormEditarDocumento::page(const QString &name, const QString &caption, int at)
{
    auto *scroll = new PageScroll(PageControl);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *form = formLayout(w);
    // The first page has the editable title itself. On the others the label is kept in m_titles,
    // which the name box and showRecord update.
    if (name != QLatin1String("tsDatos")) {
        // Every page but the first shows the title it belongs to.
        auto *title = new QLabel(w);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        form->addRow(title);
        m_titles << title;
    }
    scroll->setWidget(w);
    PageControl->insertTab(at, scroll, caption);
    return w;
}

// Makes a whole row: the box, a button for its catalogue if an action is given, and a clear
// button. The page or group passed must have a form layout. The box is returned, and its parent is
// the holder of the row, which callers use to add further buttons.
LookupBox *TFormEditarDocumento::lookup(QWidget *page, const QString &name, const QString &caption, int code, DataSet *list,
                                        const QString &keyField, const QString &listField, const QString &catalogueAction)
{
    auto *box = new LookupBox(list, listField, page);
    box->setObjectName(name);
    m_binder->bind(box, keyField);
    // Code 10 serves two boxes, one listing names and one listing codes; the list field tells them
    // apart.
    const bool codeBox = code == 10 && listField == QLatin1String("sCodigo");
    box->notInList = [this, code, codeBox](LookupBox *b, const QString &text) {
        // The location editor learns which box the text came from.
        QString marked = text;
        // A carriage return marks the side the text belongs to: "A12" typed in the code box goes
        // out as "A12\r", and "Shelf" typed in the name box as "\rShelf". Other catalogues get the
        // text as typed.
        if (code == 10)
            marked = codeBox ? text + QLatin1Char('\r') : QLatin1Char('\r') + text;
        Crear_Desde_Lookup(code, b, marked, m_data, m_options);
    };
    QList<QWidget *> row{box};
    if (!catalogueAction.isEmpty()) {
        auto *open = new QToolButton(page);
        open->setObjectName(QStringLiteral("Btn") + name.mid(2));
        open->setIcon(Icons::standard(QStyle::SP_FileDialogListView));
        open->setToolTip(QStringLiteral("Ver y editar la tabla de este campo"));
        connect(open, &QToolButton::clicked, this, [box, catalogueAction] { TFormEditarCatalogo::openCatalogue(catalogueAction, {box}); });
        row << open;
        // This list also takes the clear buttons. Ejecutar enables all of them only when editing
        // or adding, since both kinds of button can change the record.
        m_catalogueButtons << open;
    }
    auto *clear = new QToolButton(page);
    clear->setObjectName(QStringLiteral("BtnLimpiar") + name.mid(2));
    clear->setIcon(Icons::standard(QStyle::SP_LineEditClearButton));
    clear->setToolTip(QStringLiteral("Clear the field contents"));
    connect(clear, &QToolButton::clicked, box, &LookupBox::clearKey);
    row << clear;
    m_catalogueButtons << clear;
    auto *w = new QWidget(page);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // Only the box stretches; the buttons keep their own width.
    for (QWidget *x : row)
        l->addWidget(x, x == box ? 1 : 0);
    static_cast<QFormLayout *>(page->layout())->addRow(caption, w);
    static_cast<QFormLayout *>(page->layout())->labelForField(w)->setObjectName(QStringLiteral("Lbl") + name.mid(2));
    return box;
}

// The box and its button are left in a holder that is in no form yet. The caller must add the
// holder, found as the parent of the returned box, to the page it belongs to.
QLineEdit *TFormEditarDocumento::dateBox(const QString &name, const QString &field, const QString &title)
{
    auto *holder = new QWidget(this);
    auto *l = new QHBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    auto *box = new QLineEdit(holder);
    box->setObjectName(name);
    box->setMaximumWidth(110);
    auto *button = new tBotonFecha(box, holder);
    button->Titulo = title;
    button->fVacia = true;
    l->addWidget(box);
    l->addWidget(button);
    l->addStretch();
    m_binder->bindDate(box, field);
    return box;
}

QString TFormEditarDocumento::folderText() const
{
    return m_folder;
}

// Runs once, on the first Ejecutar and not in a constructor, so that the rows added by every
// constructor are in place.
void TFormEditarDocumento::chainPageFields()
{
    // Tab walks each page's fields as they stand in it: some boxes (the title) are made before the
    // buttons and placed afterwards, and would otherwise be followed by the buttons and the tabs.
    for (int i = 0; i < PageControl->count(); ++i) {
        auto *scroll = qobject_cast<QScrollArea *>(PageControl->widget(i));
        // The inner widget of the scroll area carries the form; a tab built in another way is
        // skipped.
        auto *form = scroll && scroll->widget() ? qobject_cast<QFormLayout *>(scroll->widget()->layout()) : nullptr;
        if (!form)
            continue;
        // Starts afresh on each page, so no link is made from the last field of one page to the
        // first of the next.
        QWidget *previous = nullptr;
        for (int row = 0; row < form->rowCount(); ++row) {
            // Group boxes and titles take both columns, so the spanning role is tried as well.
            QLayoutItem *item = form->itemAt(row, QFormLayout::FieldRole);
            if (!item)
                item = form->itemAt(row, QFormLayout::SpanningRole);
            // Rows that hold a bare layout, such as the one with the wordprocessor button, have no
            // widget and are passed over, as are labels.
            QWidget *field = item ? item->widget() : nullptr;
            if (!field || qobject_cast<QLabel *>(field))
                continue;
            // A row of several boxes (a number and its kind, a group of boxes) is walked box by box: Qt
            // leaves the order alone for a holder that takes no focus itself.
            QList<QWidget *> stops;
            if (field->focusPolicy() != Qt::NoFocus)
                stops << field;
            // The search goes down through all levels, so a group box yields the boxes of each of
            // its rows. Separate windows, such as popups, are left out.
            for (QWidget *child : field->findChildren<QWidget *>()) {
                if (child->focusPolicy() == Qt::NoFocus || child->isWindow())
                    continue;
                bool inside = false;   // the editor of a combo box goes with its box
                // Climbs from the child's parent up to the row's field, which is tested last. The
                // line edit of a combo box finds the combo already in stops and is skipped.
                for (QWidget *up = child->parentWidget(); up && !inside; up = up == field ? nullptr : up->parentWidget())
                    inside = stops.contains(up);
                if (!inside)
                    stops << child;
            }
            for (QWidget *stop : std::as_const(stops)) {
                // Links are made in pairs: stops A, B and C give A to B, then B to C.
                if (previous)
                    setTabOrder(previous, stop);
                previous = stop;
            }
        }
    }
}

// Runs the dialog for the current row of the list and returns Accepted or Rejected. The order
// matters: choose the data set, attach the binder, put the set in its state, fill the window, and
// only then set m_shown. Before returning it closes the live query, if used, and gives back the
// scroll hook taken here.
int TFormEditarDocumento::Ejecutar(tModoEdicion mode, bool copy)
{
    if (!m_fieldsChained) {
        m_fieldsChained = true;
        chainPageFields();
    }
    m_mode = mode;
    setResult(QDialog::Rejected);
    Query *list = m_list;
    Query *live = m_live;
    // Taken before anything is opened; the key is what finds the same record in the live query. It
    // stays invalid for a closed or empty list.
    const QVariant listKey = list->isOpen() && !list->isEmpty() ? list->currentKey() : QVariant();
    try {
        if (mode == meVer) {
            m_ds = list;
        } else {
            // Everything but viewing works on the live query, so an unfinished change never sits
            // in the list's own query.
            m_ds = live;
            m_data->Preparar_Query_Vivo(m_code, mode, live);
            live->open();
            // Editing and deleting need an existing row. An empty list, or a row gone since the
            // list was read, ends here before any hook or state has been touched.
            if (mode != meCrear && (!listKey.isValid() || !live->locate(QStringLiteral("Id"), listKey))) {
                live->close();
                Messages::Avisar(QString(), QStringLiteral("The record you are trying to access has been deleted"), Messages::Warning);
                return QDialog::Rejected;
            }
            // For a copy the live query is placed on the source row, and the flag asks the coming
            // insert to take its values. If the source is not found, the run goes on as a plain
            // addition.
            if (mode == meCrear && copy && listKey.isValid() && live->locate(QStringLiteral("Id"), listKey))
                live->copyOnAppend = true;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return QDialog::Rejected;
    }
    m_binder->setDataSet(m_ds);
    // The hook is kept aside and cleared so that moves made by the dialog do not set off the
    // refresh tied to the set. Each way out from here on has to restore it.
    const DataSet::Hook scroll = m_ds->afterScroll;
    m_ds->afterScroll = nullptr;
    // Starts disabled; changed enables it on the first edit, deletion enables it below, and a new
    // record gets it if it already has a name.
    BtnAceptar->setEnabled(false);
    m_folder.clear();
    const QColor readOnly = m_options.value(QStringLiteral("edColorControlesInfo")).value<QColor>();
    bool show = true;
    try {
        switch (mode) {
        case meVer:
            setWindowTitle(captionFor(mode, false));
            m_binder->setEditable(false, readOnly);
            break;
        case meEditar:
            setWindowTitle(captionFor(mode, false));
            m_binder->setEditable(true, readOnly);
            m_ds->edit();
            break;
        case meCrear: {
            setWindowTitle(captionFor(mode, live->copyOnAppend));
            PageControl->setCurrentIndex(0);
            m_binder->setEditable(true, readOnly);
            // Read before insert, while the query still stands on the source row.
            const QVariant copiedPath = live->copyOnAppend ? live->value(QStringLiteral("pPath")) : QVariant();
            const bool copying = live->copyOnAppend;
            m_ds->insert();
            // Cleared at once, so the flag serves this insert only.
            live->copyOnAppend = false;
            if (copying) {
                // A copy is a new object: not on loan, never lent.
                for (const char *f : {"pPrestamo", "pPrestadoA", "FechaPrestamo", "FechaLimiteDevolucion"})
                    m_ds->setValue(QString::fromLatin1(f), QVariant());
                // The loan fields above are emptied one by one; the flag and the counter get real
                // values, false and 0, instead of null.
                m_ds->setValue(QStringLiteral("fPrestado"), false);
                m_ds->setValue(QStringLiteral("VecesPrestado"), 0);
            }
            initNewRecord(copying);
            // A folder set here is kept by showRecord, because the record is in insert state and
            // m_folder is not empty. On acceptance it is turned back into pPath.
            if (!copiedPath.isNull())
                m_folder = m_data->TblPaths->lookup(copiedPath, QStringLiteral("sPath")).toString();
            break;
        }
        case meEliminar:
            // With the option off, the record is deleted without showing the window. This branch
            // returns early, so it closes the live query and restores the hook itself.
            if (!m_options.value(QStringLiteral("chbVerRegBorrar")).toBool()) {
                m_binder->load();
                const bool deleted = deleteRecord();
                live->close();
                m_ds->afterScroll = scroll;
                return deleted ? QDialog::Accepted : QDialog::Rejected;
            }
            setWindowTitle(captionFor(mode, false));
            m_binder->setEditable(false, m_options.value(QStringLiteral("edColorEspecialGrids")).value<QColor>());
            // Nothing is edited in this mode, so the button has to be enabled here instead of by a
            // change.
            BtnAceptar->setEnabled(true);
            break;
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        // After a failure the copy flag must not reach a later insert, and a half-started edit is
        // cancelled. The window is not shown, but the clean-up at the end still runs.
        live->copyOnAppend = false;
        if (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert)
            m_ds->cancel();
        show = false;
    }
    int result = QDialog::Rejected;
    if (show) {
        for (QToolButton *b : {BtnPrimero, BtnAnterior, BtnSiguiente, BtnUltimo})
            b->setEnabled(mode == meVer);
        const bool editing = mode == meEditar || mode == meCrear;
        // The boxes are made read-only by the binder; these buttons change the record by other
        // ways and have to be switched off apart.
        for (QWidget *w : std::as_const(m_catalogueButtons))
            w->setEnabled(editing);
        for (QWidget *w : {static_cast<QWidget *>(BtnFich), static_cast<QWidget *>(BtnLimpiarUbicacionLogica),
                           static_cast<QWidget *>(BtnBuscarImagen), static_cast<QWidget *>(BtnSelecUbicacion)})
            w->setEnabled(editing);
        cbUbicacion2->setEnabled(editing);
        m_additionalStale = true;
        showRecord();
        // A preset or copied project brings its client along. This is called directly because the
        // signal handler does nothing until m_shown is set.
        if (mode == meCrear && !m_ds->value(QStringLiteral("pProyecto")).isNull() && presetsProject())
            projectChanged();
        // Set only after all the filling, so that values put in by the dialog do not count as
        // changes and closing an untouched record asks nothing.
        m_shown = true;
        m_userChanged = false;
        // A new record that starts with a name (a copy, a reply) may be accepted at once.
        if (mode == meCrear)
            BtnAceptar->setEnabled(!edNombre->text().trimmed().isEmpty());
        if (editing)
            edNombre->setFocus();
        else
            BtnCancelar->setFocus();
        // The look is applied once per window and remembered in a property, while the translation
        // is repeated each time because captions are set anew on each run.
        if (!property("vekLook").toBool()) {
            setProperty("vekLook", true);
            Aspecto::AplicarAspecto(this, m_options);
        }
        Idioma::traducir(this);
        result = TFormEditarCatalogo::runModal(*this);
    }
    m_shown = false;
    m_ds->afterScroll = scroll;
    // When viewing, m_ds is the list itself and has to stay open.
    if (m_ds != list)
        live->close();
    // The hook was off during the run, so it is run once now to bring whatever depends on the
    // current row up to date, for instance after the navigator has moved it.
    if (list->isOpen())
        list->runAfterScroll();
    return result;
}

void TFormEditarDocumento::showDocRtf()
{
    const QByteArray rtf = m_ds->value(QStringLiteral("mDocRtf")).toByteArray();
    Rtf::show(rtf, mDocRtf->document());
    const bool editable = m_mode == meEditar || m_mode == meCrear;
    BtnDocRtf->setText(Idioma::translated(editable ? QStringLiteral("&Edit with the wordprocessor") : QStringLiteral("&View with the wordprocessor")));
    // An empty document can be opened for editing, but in the other modes there must be something
    // to view. The size shown is that of the stored bytes, not of the visible text.
    BtnDocRtf->setEnabled(editable || !rtf.isEmpty());
    LblDocRtf->setText(QStringLiteral("  Size: %1 bytes").arg(rtf.size()));
}

// Fills the window from the current row of m_ds; used on opening and after each navigator move.
// m_shown is lowered meanwhile, so that loading the boxes is not taken for editing, and then set
// back to what it was.
void TFormEditarDocumento::showRecord()
{
    const bool wasShown = m_shown;
    m_shown = false;
    m_binder->load();
    // Three cases: a copied record keeps the folder Ejecutar gave it, any other new record has
    // none, and an existing record gets the text found through its pPath. The last is looked up on
    // each call, since the navigator may have moved.
    if (m_ds->state() != DataSet::Insert || m_folder.isEmpty())
        m_folder = m_ds->state() == DataSet::Insert ? QString()
                                                    : m_data->TblPaths->lookup(m_ds->value(QStringLiteral("pPath")), QStringLiteral("sPath")).toString();
    edDirectorio->setText(m_folder);
    showDocRtf();
    for (QLabel *l : std::as_const(m_titles))
        l->setText(edNombre->text());
    showImage();
    updateOpenButton();
    afterShowRecord();
    // Called directly because changed() returns early while m_shown is off.
    updateMarks();
    m_shown = wasShown;
}

void TFormEditarDocumento::showImage()
{
    const QByteArray bytes = m_ds->value(QStringLiteral("Imagen")).toByteArray();
    const QImage image = DocumentImage::decode(bytes);
    // Bytes that do not decode clear the picture. Otherwise it is fitted into the label's size,
    // taken as at least 300 x 220, keeping its proportions: in that minimum, 1200 x 600 becomes
    // 300 x 150. Smaller pictures are enlarged too.
    Imagen->setPixmap(image.isNull() ? QPixmap()
                                     : QPixmap::fromImage(image.scaled(Imagen->size().expandedTo(QSize(300, 220)), Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation)));
    LblTamanoImagen->setText(QStringLiteral("  ") + Idioma::translated(QStringLiteral("Image size: %1 bytes")).arg(bytes.size()));
    // Depends on the stored bytes and not on the decoded picture, so data that cannot be shown can
    // still be deleted.
    BtnEliminarImagen->setEnabled(!bytes.isEmpty() && (m_mode == meEditar || m_mode == meCrear));
}

// Looks for the file on disk at the moment of the call, with the folder in m_folder and the name
// in the box; both must be up to date first.
void TFormEditarDocumento::updateOpenButton()
{
    const QString name = edFichero->text();
    const bool exists = !name.isEmpty() && Utilidades::fileExists(Utilidades::joinPath(m_folder, name));
    BtnAccion->setEnabled(exists);
    BtnAccion->setToolTip(DocumentFilters::openFileHint(name, exists));
}

void TFormEditarDocumento::changed()
{
    // Signals raised while a record is being loaded, or after the dialog has closed, end here.
    if (!m_shown)
        return;
    m_userChanged = true;
    // Accepting needs a title with something besides spaces. Deletion is exempt, and viewing never
    // enables the button.
    BtnAceptar->setEnabled(m_mode == meEliminar || (m_mode != meVer && !edNombre->text().trimmed().isEmpty()));
    updateMarks();
}

bool TFormEditarDocumento::filled(const QString &field) const
{
    const QVariant v = m_ds->value(field);
    if (v.isNull())
        return false;
    // A zero counts as empty for numbers, so a key of 0 or a price of 0 does not mark a page.
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return v.toDouble() != 0;
    // The byte test covers binary fields such as the image, whose content need not read as text.
    return !v.toString().isEmpty() || !v.toByteArray().isEmpty();
}

bool TFormEditarDocumento::anyFilled(std::initializer_list<const char *> fields) const
{
    for (const char *f : fields)
        if (filled(QString::fromLatin1(f)))
            return true;
    return false;
}

void TFormEditarDocumento::setMark(QWidget *pageWidget, bool on)
{
    // The tab holds a scroll area, so the page is compared with the widget inside it. The cast is
    // right only while page() makes every tab.
    for (int i = 0; i < PageControl->count(); ++i)
        if (static_cast<QScrollArea *>(PageControl->widget(i))->widget() == pageWidget)
            PageControl->setTabIcon(i, on ? Icons::standard(QStyle::SP_DialogApplyButton) : Icons::blank());
}

void TFormEditarDocumento::updateMarks()
{
    const auto any = [this](std::initializer_list<const char *> fields) { return anyFilled(fields); };
    setMark(tsNotas, filled(QStringLiteral("mNotas")));
    setMark(tsDocumento, filled(QStringLiteral("mDocRtf")));
    setMark(tsImagen, filled(QStringLiteral("Imagen")));
    // This page is judged by what its boxes show, the others by the record's fields, since the
    // folder and file appear in boxes the dialog fills itself.
    setMark(tsUbicacion, !luUbicacion->currentText().isEmpty() || !luUbicacionCodigo->currentText().isEmpty()
                             || !cbUbicacion2->currentText().isEmpty() || !edFichero->text().isEmpty() || !luSoporte->currentText().isEmpty());
    // The shared constructor does not make this page, so a window built on it alone may be without
    // one.
    if (tsAutor)
        setMark(tsAutor, any({"pAutor", "pRevisado", "pAprobado", "pAceptado", "pValidado", "FechaCreado", "FechaRevisado",
                          "FechaAprobado", "FechaAceptado", "FechaValidado"}));
    setMark(tsAdicional, any({"sISBN", "pEditorial", "pCentroCompra", "FechaCompra", "PrecioCompra", "pPrestadoA", "FechaPrestamo",
                              "FechaLimiteDevolucion", "FechaCaducidad", "FechaDestruccion"}));
}

void TFormEditarDocumento::BtnAceptarClick()
{
    if (!BtnAceptar->isEnabled())
        return;
    // Takes the focus out of the box being edited, so that whatever waits for it to lose focus
    // happens before the record is checked and posted.
    BtnAceptar->setFocus();
    switch (m_mode) {
    case meVer:
        done(QDialog::Accepted);
        return;
    case meEliminar:
        // A deletion refused by the user or failed leaves the window open.
        if (deleteRecord())
            done(QDialog::Accepted);
        return;
    default:
        break;
    }
    if (!validate())
        return;
    try {
        // The folder becomes a key only now, so browsing and then cancelling registers nothing.
        // With no folder pPath is left alone; clearFile has already emptied it if the user removed
        // the file.
        if (!m_folder.isEmpty())
            m_ds->setValue(QStringLiteral("pPath"), m_data->idOfPath(m_folder));
        // False from postRecord, like an exception, keeps the dialog open with the entered values
        // still in it.
        if (!postRecord())
            return;
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return;
    }
    done(QDialog::Accepted);
    // Runs after the dialog is closed but before Ejecutar goes on, so the live query is still open
    // and on its record.
    afterAccepted();
}

bool TFormEditarDocumento::requireText(QLineEdit *box, QWidget *pageWidget)
{
    // Kept without the spaces around it; a text of spaces is no text.
    if (box->text() != box->text().trimmed())
        box->setText(box->text().trimmed());
    if (!box->text().isEmpty())
        return true;
    Messages::Avisar(QStringLiteral("Warning"), QStringLiteral("This field can not be empty"), Messages::Warning);
    // The page has to come to the front first: a box on a hidden page cannot take the focus.
    showPage(pageWidget);
    box->setFocus();
    return false;
}

void TFormEditarDocumento::showPage(QWidget *pageWidget)
{
    for (int i = 0; i < PageControl->count(); ++i)
        if (static_cast<QScrollArea *>(PageControl->widget(i))->widget() == pageWidget)
            PageControl->setCurrentIndex(i);
}

bool TFormEditarDocumento::validate()
{
    return requireText(edNombre, tsDatos);
}

// Failure to post is not told by the return value here: an exception goes up to BtnAceptarClick,
// which reports it.
bool TFormEditarDocumento::postRecord()
{
    m_ds->post();
    return true;
}

// Only adding distinguishes a copy; deletion falls to the default case.
QString TFormEditarDocumento::captionFor(tModoEdicion mode, bool copy) const
{
    switch (mode) {
    case meVer: return QStringLiteral("View document");
    case meEditar: return QStringLiteral("Edit document");
    case meCrear: return copy ? QStringLiteral("Copy document") : QStringLiteral("Add document");
    default: return QStringLiteral("Delete document");
    }
}

// A negative preset means no filter, so -1 leaves the field as it is while 0 and above are
// written. The presets are applied to copies as well, over the keys of the source record.
void TFormEditarDocumento::initNewRecord(bool)
{
    if (presetFilters.proyecto >= 0)
        m_ds->setValue(QStringLiteral("pProyecto"), presetFilters.proyecto);
    if (presetFilters.cliente >= 0)
        m_ds->setValue(QStringLiteral("pCliente"), presetFilters.cliente);
    if (presetFilters.grupo >= 0)
        m_ds->setValue(QStringLiteral("pGrupo"), presetFilters.grupo);
}

// Serves both the deletion without a window and the accept button. The question depends on the
// option chbConfirmarBorrar; a refusal and an error both return false.
bool TFormEditarDocumento::deleteRecord()
{
    if (m_options.value(QStringLiteral("chbConfirmarBorrar")).toBool()
        && !Utilidades::preguntarBorrar(m_ds->value(QStringLiteral("sNombre")).toString()))
        return false;
    try {
        // The id is read before the row goes away. The blobs are deleted second, so a removal that
        // fails does not take them from a record that still exists.
        const qint64 id = m_ds->value(QStringLiteral("Id")).toLongLong();
        m_ds->remove();
        m_data->Borrar_Blobs(m_code, id);
        return true;
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return false;
    }
}

// Takes "/docs/a/plan.pdf" apart into the folder "/docs/a/" and the name "plan.pdf". Only the name
// goes into the record here; the folder waits in m_folder for the acceptance.
void TFormEditarDocumento::selectFile(const QString &path)
{
    if (m_ds->state() != DataSet::Edit && m_ds->state() != DataSet::Insert)
        return;
    const QFileInfo info(path);
    m_folder = info.absolutePath();
    // The slash is added only if missing, because the path of a root folder already ends in one.
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    edDirectorio->setText(m_folder);
    m_ds->setValue(QStringLiteral("sFichero"), info.fileName());
    edFichero->setText(info.fileName());
    // Only the remembered setting is cut to 255 characters; the record's own folder is kept whole.
    m_options.setValue(QStringLiteral("dirFicheros"), m_folder.left(255));
    // The medium that holds the folder, by the identification of its volume (in any form it was stored in).
    m_ds->setValue(QStringLiteral("pSoporte"), m_data->soporteOfIdentification(VolumeId::storedForms(VolumeId::read(m_folder))));
    // The field was written behind the box's back, so the box has to reread it; updateMarks later
    // looks at its text.
    luSoporte->resetToField();
    updateOpenButton();
    // By now the box holds a name, so entering it does not make eventFilter ask for a file again.
    if (!info.fileName().isEmpty())
        edFichero->setFocus();
    changed();
}

void TFormEditarDocumento::clearFile()
{
    if (m_ds->state() != DataSet::Edit && m_ds->state() != DataSet::Insert)
        return;
    // The key is emptied at once: on acceptance an empty m_folder writes nothing, and the old
    // folder would otherwise stay in the record.
    m_ds->setValue(QStringLiteral("pPath"), QVariant());
    m_ds->setValue(QStringLiteral("sFichero"), QVariant());
    m_folder.clear();
    edDirectorio->clear();
    edFichero->clear();
    updateOpenButton();
    changed();
}

bool TFormEditarDocumento::loadImage(const QString &path)
{
    if (m_ds->state() != DataSet::Edit && m_ds->state() != DataSet::Insert)
        return false;
    QString error;
    const QByteArray bytes = DocumentImage::storedBytes(path, &error);
    // Empty bytes stand for failure, with the reason in error. The record and the remembered
    // folder are left as they were.
    if (bytes.isEmpty()) {
        tExcepcion::instance().report(std::runtime_error(error.toStdString()), QStringLiteral("Error reading a picture"));
        return false;
    }
    m_options.setValue(QStringLiteral("dirImagenes"), QFileInfo(path).absolutePath().left(255));
    m_ds->setValue(QStringLiteral("Imagen"), bytes);
    // Redraws from the field just written, which also updates the size and enables the delete
    // button.
    showImage();
    changed();
    return true;
}

void TFormEditarDocumento::deleteImage()
{
    if (m_ds->state() != DataSet::Edit && m_ds->state() != DataSet::Insert)
        return;
    m_ds->setValue(QStringLiteral("Imagen"), QVariant());
    // The field is now null, so this clears the picture, shows a size of 0 and disables the delete
    // button.
    showImage();
    changed();
}

// Carries the project's client over to the document. If the project belongs to client 7, a
// document with no client, 0 or 7 gets 7 without a question, while one with client 3 asks first. A
// project without a client changes nothing.
void TFormEditarDocumento::projectChanged()
{
    const QVariant project = m_ds->value(QStringLiteral("pProyecto"));
    if (project.isNull())
        return;
    const QVariant client = m_data->TblProyectos->lookup(project, QStringLiteral("pCliente"));
    if (client.isNull() || client.toLongLong() <= 0)
        return;
    const QVariant current = m_ds->value(QStringLiteral("pCliente"));
    if (!current.isNull() && current.toLongLong() > 0 && current.toLongLong() != client.toLongLong()
        && !Messages::Preguntar(QString(), QStringLiteral("Do you want to change current client by the client associated to the project?")))
        return;
    m_ds->setValue(QStringLiteral("pCliente"), client);
    // The value was set on the record, so the client box has to reread it.
    luCliente->resetToField();
}

void TFormEditarDocumento::rebuildAdditional()
{
    // The list is queried only when it is opened and only if the location or the record has
    // changed since; opening it again costs nothing.
    if (!m_additionalStale)
        return;
    m_additionalStale = false;
    refillSuggestions(cbUbicacion2, [this] {
        return m_data->additionalLocations(Schema::tableOfFunction(m_code), m_ds->value(QStringLiteral("pUbicacion")));
    });
}

// Accepting, cancelling, Escape and the close button all end here. Returning before QDialog::done
// keeps the dialog open, which is how the user's second thoughts are honoured.
void TFormEditarDocumento::done(int result)
{
    if (result != QDialog::Accepted && isVisible()) {
        // Only what the user changed is asked about: a new record left as the dialog filled it goes quietly.
        const bool editing = m_mode == meEditar || m_mode == meCrear;
        if (editing && m_userChanged && !Utilidades::preguntarCancelar())
            return;
    }
    // Lowered before the cancel, so that changes it causes in the boxes are not taken for the
    // user's.
    m_shown = false;
    if (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert)
        m_ds->cancel();
    QDialog::done(result);
}

bool TFormEditarDocumento::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the empty file box while editing chooses the file.
    if (watched == edFichero && event->type() == QEvent::FocusIn && edFichero->text().isEmpty()
        && (m_mode == meEditar || m_mode == meCrear) && m_shown && PageControl->currentWidget()->isAncestorOf(edFichero)) {
        // Only Tab, Shift+Tab and the mouse count. When the file dialog closes, the focus comes
        // back with the reason of a window being activated, so a cancelled choice does not open
        // the dialog again.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The click is queued so that the file dialog opens after the focus change has been
        // completed, not in the middle of it.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            QMetaObject::invokeMethod(BtnFich, &QToolButton::click, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}
