/*
 * Builds the editor for function code 13 as two tab pages, one for the medium's data and one for
 * its physical location, and adds the behaviour of their boxes to the base dialog. The
 * identification is not typed but read from a mounted volume chosen in a drive list that takes the
 * text box's place for a moment. On the location page two lookup boxes, by code and by name, share
 * one key field and refresh each other. A stale flag delays the refilling of the
 * additional-location suggestions until their list is opened, and the tab's icon follows whether
 * any location box has text.
 */
#include "catalogues/LocationWindows.h"

#include "catalogues/VolumeId.h"
#include "base/tExcepcion.h"
#include "editors/TFormVerMemo.h"
#include "ui/BusyCursor.h"
#include "ui/DataControls.h"
#include "formats/OptionsRecord.h"
#include "ui/Icons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>


TFormEditarSoporte::TFormEditarSoporte(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : TFormEditarCatalogo(13, data, options, parent)
{
    setObjectName(QStringLiteral("TFormEditarSoporte"));
    // Two pages: the data panel becomes the "Datos" page.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // The cast relies on the base constructor having given the dialog a QVBoxLayout. Index 0 puts
    // the pages above the button panel.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(0, PageControl, 1);
    // This is the same widget as PanelDatos, so what the base class does to that panel still
    // applies to this page. Adding it as a tab gives it a new parent and so takes it out of the
    // dialog's own layout.
    tsDatos = PanelDatos;
    PageControl->addTab(tsDatos, QStringLiteral("Datos"));
    tsUbicacion = new QWidget(PageControl);
    tsUbicacion->setObjectName(QStringLiteral("tsUbicacion"));
    PageControl->addTab(tsUbicacion, QStringLiteral("Ubicación"));

    addNameRow(QStringLiteral("&Soporte"));
    luTipoSoporte = new LookupBox(data->TblTipoSoporte, QStringLiteral("sNombre"), PanelDatos);
    luTipoSoporte->setObjectName(QStringLiteral("luTipoSoporte"));
    BtnTipoSoporte = new QToolButton(PanelDatos);
    BtnTipoSoporte->setObjectName(QStringLiteral("BtnTipoSoporte"));
    BtnTipoSoporte->setToolTip(QStringLiteral("Tipos de soporte"));
    BtnTipoSoporte->setIcon(Icons::standard(QStyle::SP_DriveCDIcon));
    BtnLimpiarTipoSoporte = clearButton(QStringLiteral("BtnLimpiarTipoSoporte"));
    // The row's widget is a container, so the lookup box is named as buddy to get the label's
    // shortcut and the caption's name.
    addRow(QStringLiteral("&Tipo de soporte"), boxRow(PanelDatos, {luTipoSoporte, BtnTipoSoporte, BtnLimpiarTipoSoporte}), luTipoSoporte);
    binder->bind(luTipoSoporte, QStringLiteral("pTipoSoporte"));
    // A typed type that is not in the list is offered to the editor of function code 12.
    luTipoSoporte->notInList = [this](LookupBox *b, const QString &text) { Crear_Desde_Lookup(12, b, text, m_data, m_options); };
    connect(BtnTipoSoporte, &QToolButton::clicked, this, [this] { openCatalogue(QStringLiteral("AccTipoSoporte"), {luTipoSoporte}); });
    connect(BtnLimpiarTipoSoporte, &QToolButton::clicked, luTipoSoporte, &LookupBox::clearKey);

    edIdentificacion = new QLineEdit(PanelDatos);
    edIdentificacion->setObjectName(QStringLiteral("edIdentificacion"));
    // The text comes from chooseDrive. The event filter installed next gives Backspace and Delete
    // their effect, which a read-only box would ignore.
    edIdentificacion->setReadOnly(true);
    edIdentificacion->installEventFilter(this);
    BtnEtiqueta = new QToolButton(PanelDatos);
    BtnEtiqueta->setObjectName(QStringLiteral("BtnEtiqueta"));
    BtnEtiqueta->setToolTip(QStringLiteral("Seleccionar el dispositivo para localizar su identificación"));
    BtnEtiqueta->setIcon(Icons::standard(QStyle::SP_DriveHDIcon));
    BtnLimpiarEtiqueta = clearButton(QStringLiteral("BtnLimpiarEtiqueta"));
    // Shares the row with edIdentificacion; one of the two is visible at a time, and every method
    // that hides one shows the other.
    DriveComboBox = new QComboBox(PanelDatos);
    DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
    DriveComboBox->hide();
    QWidget *identRow = boxRow(PanelDatos, {edIdentificacion, DriveComboBox, BtnEtiqueta, BtnLimpiarEtiqueta});
    addRow(QStringLiteral("&Identificación"), identRow, edIdentificacion);
    binder->bind(edIdentificacion, QStringLiteral("sIdentificacion"));
    connect(BtnEtiqueta, &QToolButton::clicked, this, [this] {
        // A second click on the button puts the list away without choosing a drive.
        if (DriveComboBox->isVisible()) {
            DriveComboBox->hide();
            edIdentificacion->show();
        } else {
            showDrives();
        }
    });
    // activated reports a choice by the user, even of the item already current, and is not sent
    // when showDrives fills the list.
    connect(DriveComboBox, qOverload<int>(&QComboBox::activated), this, &TFormEditarSoporte::chooseDrive);
    connect(BtnLimpiarEtiqueta, &QToolButton::clicked, this, &TFormEditarSoporte::clearIdentification);

    mEtiqueta = new QPlainTextEdit(PanelDatos);
    mEtiqueta->setObjectName(QStringLiteral("mEtiqueta"));
    mEtiqueta->setTabChangesFocus(true);
    mEtiqueta->setMaximumHeight(70);
    addRow(QStringLiteral("T&exto en la Etiqueta del soporte"), mEtiqueta);
    binder->bind(mEtiqueta, QStringLiteral("mEtiqueta"));
    Configurar_Memo(mEtiqueta, dataSet(), QStringLiteral("mEtiqueta"), m_options);
    edCopias = new QLineEdit(PanelDatos);
    edCopias->setObjectName(QStringLiteral("edCopias"));
    // The largest accepted number, 99999, has five digits, which the length limit below matches.
    edCopias->setValidator(new QIntValidator(0, 99999, edCopias));
    edCopias->setMaxLength(5);
    addRow(QStringLiteral("C&opias"), edCopias);
    binder->bind(edCopias, QStringLiteral("NumCopias"));
    addNotesRow();

    // Location page.
    auto *group = new QGroupBox(QStringLiteral(" Ubicación física del soporte "), tsUbicacion);
    (new QVBoxLayout(tsUbicacion))->addWidget(group);
    auto *locForm = formLayout(group);
    // Both boxes read the same table of locations: this one shows the code, the next one the name.
    luUbicacionCodigo = new LookupBox(data->TblUbicaciones, QStringLiteral("sCodigo"), group);
    luUbicacionCodigo->setObjectName(QStringLiteral("luUbicacionCodigo"));
    luUbicacion = new LookupBox(data->TblUbicaciones, QStringLiteral("sNombre"), group);
    luUbicacion->setObjectName(QStringLiteral("luUbicacion"));
    for (LookupBox *b : {luUbicacionCodigo, luUbicacion})
        b->view()->setMinimumWidth(500);
    BtnSelecUbicacion = new QToolButton(group);
    BtnSelecUbicacion->setObjectName(QStringLiteral("BtnSelecUbicacion"));
    BtnSelecUbicacion->setToolTip(QStringLiteral("Seleccionar ubicación"));
    BtnSelecUbicacion->setIcon(Icons::standard(QStyle::SP_DirOpenIcon));
    BtnLimpiarCodigo = clearButton(QStringLiteral("BtnLimpiarCodigo"));
    BtnUbicaciones = new QToolButton(group);
    BtnUbicaciones->setObjectName(QStringLiteral("BtnUbicaciones"));
    BtnUbicaciones->setToolTip(QStringLiteral("Ubicaciones"));
    BtnUbicaciones->setIcon(Icons::standard(QStyle::SP_DirHomeIcon));
    BtnLimpiarUbicacion = clearButton(QStringLiteral("BtnLimpiarUbicacion"));
    locForm->addRow(QStringLiteral("Có&digo"), boxRow(group, {luUbicacionCodigo, BtnSelecUbicacion, BtnLimpiarCodigo}));
    locForm->addRow(QStringLiteral("&Ubicación"), boxRow(group, {luUbicacion, BtnUbicaciones, BtnLimpiarUbicacion}));
    auto *additional = new PopupComboBox(group);
    additional->setObjectName(QStringLiteral("cbUbicacion2"));
    additional->setEditable(true);
    // Text typed and confirmed with Enter stays in the edit line and is not added to the
    // suggestions.
    additional->setInsertPolicy(QComboBox::NoInsert);
    // The suggestions depend on the location chosen at that moment, so they are brought up to date
    // just before the list opens.
    additional->beforePopup = [this] { rebuildAdditionalList(); };
    cbUbicacion2 = additional;
    locForm->addRow(QStringLiteral("Ad&icional"), cbUbicacion2);
    // Code box and name box are bound to the same key field, while the additional location is free
    // text bound through the combo's edit line.
    binder->bind(luUbicacionCodigo, QStringLiteral("pUbicacion"));
    binder->bind(luUbicacion, QStringLiteral("pUbicacion"));
    binder->bind(cbUbicacion2->lineEdit(), QStringLiteral("sUbicacionDetallada"));

    // The two boxes show the same location.
    connect(luUbicacionCodigo, &LookupBox::keyChanged, this, [this] {
        // The other box takes its choice from the shared field again. The suggestions belonged to
        // the former location, so they are marked for refilling.
        luUbicacion->resetToField();
        m_additionalStale = true;
        updateLocationMark();
    });
    connect(luUbicacion, &LookupBox::keyChanged, this, [this] {
        luUbicacionCodigo->resetToField();
        m_additionalStale = true;
        updateLocationMark();
    });
    connect(cbUbicacion2, &QComboBox::editTextChanged, this, &TFormEditarSoporte::updateLocationMark);
    luUbicacionCodigo->notInList = [this](LookupBox *b, const QString &text) {
        // Code and name travel in one string with a carriage return between them. Typing A3 here
        // passes "A3\r", while typing Attic in the name box passes "\rAttic".
        Crear_Desde_Lookup(10, b, text + QLatin1Char('\r'), m_data, m_options);
    };
    luUbicacion->notInList = [this](LookupBox *b, const QString &text) {
        Crear_Desde_Lookup(10, b, QLatin1Char('\r') + text, m_data, m_options);
    };
    connect(BtnSelecUbicacion, &QToolButton::clicked, this, [this] {
        qint64 key = -1;
        QString name;
        // A cancelled window or a key that is not positive leaves the present location as it was.
        if (!TFormSelecUbicacion::select(m_data, m_options, key, name, this) || key <= 0)
            return;
        // Both lists are read again before the key is set, so that a location added while the
        // window was open can be found in them.
        luUbicacionCodigo->reload();
        luUbicacion->reload();
        luUbicacionCodigo->setKey(key);
        luUbicacion->resetToField();
    });
    connect(BtnLimpiarCodigo, &QToolButton::clicked, luUbicacionCodigo, &LookupBox::clearKey);
    connect(BtnLimpiarUbicacion, &QToolButton::clicked, luUbicacion, &LookupBox::clearKey);
    connect(BtnUbicaciones, &QToolButton::clicked, this,
            [this] { openCatalogue(QStringLiteral("AccUbicaciones"), {luUbicacionCodigo, luUbicacion}); });
    connect(PageControl, &QTabWidget::currentChanged, this, &TFormEditarSoporte::updateLocationMark);
}

// Called by Ejecutar on each run, after the boxes have been loaded, so the tab icon set at the end
// reflects this record. A new record starts on the data page; the other modes keep the page last
// used.
void TFormEditarSoporte::beforeShow()
{
    if (mode() == meCrear)
        PageControl->setCurrentWidget(tsDatos);
    QPalette p = edIdentificacion->palette();
    // Read from the options on each run, so a changed colour shows the next time the dialog opens.
    p.setColor(QPalette::Base, m_options.value(QStringLiteral("edColorControlesInfo")).value<QColor>());
    edIdentificacion->setPalette(p);
    DriveComboBox->hide();
    edIdentificacion->show();
    // The suggestions may come from the record of an earlier run with another location.
    m_additionalStale = true;
    for (QWidget *w : {static_cast<QWidget *>(BtnEtiqueta), static_cast<QWidget *>(BtnLimpiarEtiqueta)})
        w->setEnabled(mode() != meEliminar);
    // The location page lies outside PanelDatos, so disabling that panel for a delete does not
    // reach it.
    tsUbicacion->setEnabled(mode() != meEliminar);
    updateLocationMark();
}

// Puts the drive list in place of the text box. Does nothing unless the record is being edited or
// inserted, as a choice could not be stored.
void TFormEditarSoporte::showDrives()
{
    DataSet *ds = dataSet();
    if (ds->state() != DataSet::Edit && ds->state() != DataSet::Insert)
        return;
    // Read afresh each time, so volumes mounted since the last opening appear.
    DriveComboBox->clear();
    for (const VolumeId::Volume &v : VolumeId::mounted())
        DriveComboBox->addItem(v.root, v.root);
    edIdentificacion->hide();
    // The combo has to be visible before it can take the focus and open its list.
    DriveComboBox->show();
    DriveComboBox->setFocus();
    DriveComboBox->showPopup();
}

// Writes the identification of the chosen volume and restores the text box. An index of -1 writes
// nothing but still switches the boxes back.
void TFormEditarSoporte::chooseDrive(int index)
{
    DataSet *ds = dataSet();
    if (index >= 0 && (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert)) {
        const QString text = VolumeId::identification(VolumeId::read(DriveComboBox->itemData(index).toString()));
        // Keeps the text within 40 characters. A form such as BACKUP_2026-1A2B-3C4D has 21 and
        // passes whole.
        edIdentificacion->setText(text.left(40));
    }
    DriveComboBox->hide();
    edIdentificacion->show();
    // A plain setFocus carries Qt::OtherFocusReason, which the event filter leaves out. Otherwise
    // a volume that gave an empty text would open the drive list again at once.
    edIdentificacion->setFocus();
}

// Serves both the clear button and the delete keys. The text box comes back in any state, but its
// text is cleared only during an edit or insert.
void TFormEditarSoporte::clearIdentification()
{
    DriveComboBox->hide();
    edIdentificacion->show();
    DataSet *ds = dataSet();
    if (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert)
        edIdentificacion->clear();
}

void TFormEditarSoporte::rebuildAdditionalList()
{
    if (!m_additionalStale)
        return;
    // Opening the list again for the same location uses the suggestions already there, until a
    // location change or a new run sets the flag.
    m_additionalStale = false;
    refillSuggestions(cbUbicacion2, [this] {
        return m_data->additionalLocations(QStringLiteral("BdSoportes"), dataSet()->value(QStringLiteral("pUbicacion")));
    });
}

// Text in one of the three boxes is enough for the mark, even when it has not yet been matched to
// a location.
void TFormEditarSoporte::updateLocationMark()
{
    const bool any = !luUbicacionCodigo->currentText().isEmpty() || !luUbicacion->currentText().isEmpty()
                     || !cbUbicacion2->currentText().isEmpty();
    // The page is looked up by its widget, so the mark does not depend on the order of the tabs.
    PageControl->setTabIcon(PageControl->indexOf(tsUbicacion), any ? Icons::standard(QStyle::SP_DialogApplyButton) : Icons::blank());
}

bool TFormEditarSoporte::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edIdentificacion && mode() != meEliminar) {
        // Reaching the empty box by Tab or mouse opens the drive list. Focus given by code, as in
        // chooseDrive, does not.
        if (event->type() == QEvent::FocusIn && edIdentificacion->text().isEmpty()
            && static_cast<QFocusEvent *>(event)->reason() != Qt::OtherFocusReason) {
            showDrives();
            // False lets the box handle the focus event as well.
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
                clearIdentification();
                // True stops the key here, as the clearing has already been dealt with.
                return true;
            }
        }
    }
    return TFormEditarCatalogo::eventFilter(watched, event);
}
