/*
 * Builds the options dialog and moves values between its controls and the options record. Controls
 * are kept in m_controls under the name of their record field, so fillControls and takeControls
 * walk the record's fields and match by name; fonts and colours sit in m_fonts and m_colors, keyed
 * by button. The password, default and appearance buttons change the record at once, accept takes
 * the remaining controls and saves, and reject puts back the bytes kept in m_saved. updateEnabled
 * works out again what is available after a page change, a check box click or a refill.
 */
#include "shell/TFormOpciones.h"

#include "formats/Keys.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"
#include "datastore/Engine.h"
#include "datastore/TFormModuloDatos.h"
#include "protection/AccessToken.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Each name is the tab's first caption and, after "ts", the page's object name; the page
// comparisons and the help contexts use these same constants.
const QString General = QStringLiteral("General");
const QString Ventanas = QStringLiteral("Ventanas");
const QString Apariencia = QStringLiteral("Apariencia");
const QString Directorios = QStringLiteral("Directorios");
const QString Inicio = QStringLiteral("Inicio");
const QString Seguridad = QStringLiteral("Seguridad");
const QString Servidor = QStringLiteral("Servidor");

// Pages go by their names, not their captions (which follow the language).
QString currentPage(const QTabWidget *tabs)
{
    // mid(2) drops the "ts" in front: tsGeneral gives General. Without a current page the name is
    // empty, which matches no page.
    return tabs->currentWidget() ? tabs->currentWidget()->objectName().mid(2) : QString();
}

QVBoxLayout *vbox(QWidget *w)
{
    // The layout is made on first use and then shared by the helpers that add to the page. The
    // widget must not have a layout of another kind, since Qt refuses a second one.
    if (auto *l = qobject_cast<QVBoxLayout *>(w->layout()))
        return l;
    return new QVBoxLayout(w);
}

// The form at the end of a page: captions and their boxes in two columns, each caption against its box. A
// check box or a group in between starts a new form below it.
QFormLayout *formIn(QWidget *page)
{
    QVBoxLayout *box = vbox(page);
    // Only the last item counts. addEdit and addLookup rely on this: called again right after a
    // row is added, formIn returns the same form, so labelForField finds that row.
    if (box->count() > 0)
        if (auto *form = qobject_cast<QFormLayout *>(box->itemAt(box->count() - 1)->layout()))
            return form;
    QFormLayout *form = formLayout();
    box->addLayout(form);
    return form;
}

// A button at its own width, on the left of its page.
void addButton(QWidget *page, QPushButton *button)
{
    vbox(page)->addWidget(button, 0, Qt::AlignLeft);
}

// The box, not its buttons, goes into controls under the field's name. Each button's id is its
// position from 0, which is the value stored for most groups, and the QButtonGroup is a child of
// the box so that groupOf can find it later.
QButtonGroup *radioGroup(QWidget *page, QHash<QString, QWidget *> &controls, const char *name, const QStringList &items)
{
    auto *box = new QWidget(page);
    box->setObjectName(QString::fromLatin1(name));
    auto *l = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items.at(i), box);
        r->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        group->addButton(r, i);
        l->addWidget(r);
    }
    vbox(page)->addWidget(box);
    controls.insert(box->objectName(), box);
    return group;
}

// Null for a missing widget or one without a button group, which is how fillControls and
// takeControls tell a radio box from other widgets.
QButtonGroup *groupOf(QWidget *box)
{
    return box ? box->findChild<QButtonGroup *>() : nullptr;
}

} // namespace

TFormOpciones::TFormOpciones(OptionsRecord &options, const QString &optionsPath, TFormModuloDatos *data, bool multiUser,
                             QWidget *parent)
    : QDialog(parent), m_options(options), m_optionsPath(optionsPath), m_data(data), m_multiUser(multiUser)
{
    setObjectName(QStringLiteral("FormOpciones"));
    setWindowTitle(QStringLiteral("Program options - %1").arg(Keys::productName() + QLatin1Char(' ') + Keys::versionString()));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Paginas = new QTabWidget(this);
    Paginas->setObjectName(QStringLiteral("Paginas"));

    // Multi-user mode gains this page and loses Directorios further down. A control that isn't
    // created is absent from m_controls, so fillControls and takeControls skip its field and the
    // record keeps the stored value.
    if (multiUser) {
        QWidget *p = page(Servidor);
        addEdit(p, "edHost", QStringLiteral("&Nombre del servidor"));
        QLineEdit *ip = addEdit(p, "edIP", QStringLiteral("Dirección &IP"), 15);
        ip->setInputMask(QStringLiteral("999.999.999.999;_"));
        QLineEdit *port = addEdit(p, "edPuerto", QStringLiteral("&Puerto"), 5);
        // Digits only; an empty box passes too, and takeControls stores it as 0.
        port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), port));
        addEdit(p, "edUsuario", QStringLiteral("&Usuario"), 15);
        radioGroup(p, m_controls, "rgTipoConexion", {QStringLiteral("Red &local"), QStringLiteral("&Internet")});
    }

    QWidget *general = page(General);
    // Each language is named in its own words, whichever the program speaks now.
    auto *languageLabel = new QLabel(QStringLiteral("&Idioma del programa"), general);
    // Not entered in m_controls, so a refill or the default button leaves the language alone;
    // accept reads this box directly.
    cbIdioma = new QComboBox(general);
    cbIdioma->setObjectName(QStringLiteral("cbIdioma"));
    cbIdioma->setProperty("vekKeepText", true);
    cbIdioma->addItem(QStringLiteral("Español"), int(Idioma::Language::Spanish));
    cbIdioma->addItem(QStringLiteral("English"), int(Idioma::Language::English));
    cbIdioma->setCurrentIndex(cbIdioma->findData(int(Idioma::chosenLanguage(languageSettings))));
    languageLabel->setBuddy(cbIdioma);
    auto *languageRow = new QHBoxLayout;
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(cbIdioma);
    languageRow->addStretch();
    vbox(general)->addLayout(languageRow);
    addCheck(general, "chbConfirmarBorrar", QStringLiteral("Pedir &confirmación antes de borrar"));
    addCheck(general, "chbVerRegBorrar", QStringLiteral("Pre&sentar los datos del registro a borrar"));
    addCheck(general, "chbShowHint", QStringLiteral("Mostrar &ayudas"));
    addCheck(general, "chbMaximizarMemos", QStringLiteral("Ampliar los campos de &notas con doble clic"));
    addCheck(general, "chbGridsBold", QStringLiteral("Resaltar el texto &importante"));
    // One container lets multi-user mode hide the reminder's check box, number and label together.
    gbBackup = new QWidget(general);
    gbBackup->setObjectName(QStringLiteral("gbBackup"));
    vbox(general)->addWidget(gbBackup);
    addCheck(gbBackup, "chbAvisarBackup", QStringLiteral("&Recordar la copia de seguridad al arrancar"));
    auto *days = new QSpinBox(gbBackup);
    days->setObjectName(QStringLiteral("seDiasBackup"));
    days->setRange(1, 99);
    days->setSingleStep(5);
    auto *daysLabel = new QLabel(QStringLiteral("días después de la última copia"), gbBackup);
    daysLabel->setObjectName(QStringLiteral("LblDiasBackup"));
    auto *daysRow = new QHBoxLayout;
    daysRow->addSpacing(20);
    daysRow->addWidget(days);
    daysRow->addWidget(daysLabel);
    daysRow->addStretch();
    vbox(gbBackup)->addLayout(daysRow);
    m_controls.insert(days->objectName(), days);
    m_controls.insert(daysLabel->objectName(), daysLabel);

    QWidget *ventanas = page(Ventanas);
    PaginasVentanas = new QTabWidget(ventanas);
    PaginasVentanas->setObjectName(QStringLiteral("PaginasVentanas"));
    vbox(ventanas)->addWidget(PaginasVentanas);
    // The counterpart of page() for a nested tab widget. The same "ts" prefix lets currentPage
    // read these tabs as well.
    auto subPage = [this](QTabWidget *tabs, const QString &name) {
        auto *w = new QWidget(tabs);
        w->setObjectName(QStringLiteral("ts") + name);
        vbox(w);
        tabs->addTab(w, name);
        return w;
    };
    QWidget *todas = subPage(PaginasVentanas, QStringLiteral("Todas"));
    addCheck(todas, "chbPosicionVentanas", QStringLiteral("Recordar la &posición y tamaño de las ventanas"));
    addCheck(todas, "chbParamVentanas", QStringLiteral("R&ecordar sus parámetros básicos"));
    addCheck(todas, "chbBotonera", QStringLiteral("Mostrar la &botonera principal"));
    auto *posLabel = new QLabel(QStringLiteral("Posición de la botonera"), todas);
    posLabel->setObjectName(QStringLiteral("LblPosBotonera"));
    // Entered so that updateEnabled can grey the label along with its box; fillControls and
    // takeControls have no case for a label.
    m_controls.insert(posLabel->objectName(), posLabel);
    auto *pos = new QComboBox(todas);
    pos->setObjectName(QStringLiteral("cbPosBotonera"));
    // The order is part of the stored format: the record holds the position plus one, so Top is 1
    // and Right is 4.
    pos->addItems(QStringLiteral("Top;Bottom;Left;Right").split(QLatin1Char(';')));
    m_controls.insert(pos->objectName(), pos);
    posLabel->setBuddy(pos);
    auto *posRow = new QHBoxLayout;
    posRow->addSpacing(20);
    posRow->addWidget(posLabel);
    posRow->addWidget(pos);
    posRow->addStretch();
    vbox(todas)->addLayout(posRow);
    addCheck(todas, "chbNombresBotones", QStringLiteral("Mostrar los &nombres de los botones"));
    addCheck(todas, "chbWrapToolBars", QStringLiteral("Botoneras &autoajustables"));
    addCheck(todas, "chbDibujarGradiente", QStringLiteral("Dibujar las botoneras con &gradiente"));
    addCheck(todas, "chbBarraEstado", QStringLiteral("Mostrar la barra de &estado"));
    addCheck(todas, "chbBarraModulosAbiertos", QStringLiteral("Mostrar la barra de &módulos abiertos"));
    addCheck(todas, "chbPanelTitulo", QStringLiteral("Panel de &título en las listas"));
    addCheck(todas, "chbVerTabsInfo", QStringLiteral("Mostrar los nombres de las páginas de &información"));
    addCheck(todas, "chbCambiarVentanaInfo", QStringLiteral("Cambiar la página de información según el &registro"));
    addCheck(todas, "chbBarraTareas", QStringLiteral("Permitir minimizar a la &bandeja"));
    addCheck(todas, "chbIconizarInicio", QStringLiteral("Arrancar &minimizado"));

    QWidget *registro = subPage(PaginasVentanas, QStringLiteral("Registro"));
    addCheck(registro, "chbInicializarRemitente", QStringLiteral("Inicializar el &remitente de la correspondencia de salida"));
    QComboBox *origen = addLookup(registro, "luOrigen", QStringLiteral("Entidad de origen"), QStringLiteral("BdEntidadesReg"), QStringLiteral("sNombre"));
    QComboBox *remitente = addLookup(registro, "luRemitente", QStringLiteral("Remitente"), QStringLiteral("BdContactosReg"), QStringLiteral("sCargo"));
    QComboBox *orden = addLookup(registro, "luPorOrdenDe", QStringLiteral("Por orden de"), QStringLiteral("BdContactosReg"), QStringLiteral("sCargo"));
    addCheck(registro, "chbInicializarDestinatario", QStringLiteral("Inicializar el &destinatario de la correspondencia de entrada"));
    QComboBox *destino = addLookup(registro, "luDestino", QStringLiteral("Entidad de destino"), QStringLiteral("BdEntidadesReg"), QStringLiteral("sNombre"));
    QComboBox *destinatario = addLookup(registro, "luDestinatario", QStringLiteral("Destinatario"), QStringLiteral("BdContactosReg"), QStringLiteral("sCargo"));
    // activated is sent for a choice by the user, not for setCurrentIndex, so fillControls can set
    // an entity without clearing the contacts stored with it.
    connect(origen, &QComboBox::activated, this, [=, this] { filterContacts(origen, {remitente, orden}); });
    connect(destino, &QComboBox::activated, this, [=, this] { filterContacts(destino, {destinatario}); });
    QLineEdit *respuesta = addEdit(registro, "edDiasRespuestaProxima", QStringLiteral("Días para una respuesta &próxima"), 4);
    respuesta->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), respuesta));

    QWidget *prestamos = subPage(PaginasVentanas, QStringLiteral("Préstamos"));
    QLineEdit *prestamo = addEdit(prestamos, "edDiasPrestamoProximo", QStringLiteral("Días para una devolución &próxima"), 4);
    prestamo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), prestamo));

    QWidget *agenda = subPage(PaginasVentanas, QStringLiteral("Agenda"));
    addEdit(agenda, "edPoblacionDef", QStringLiteral("&Población por defecto"), 40);
    addEdit(agenda, "edProvinciaDef", QStringLiteral("P&rovincia por defecto"), 30);
    QComboBox *pais = addLookup(agenda, "luPais", QStringLiteral("País por defecto"), QStringLiteral("BdPaises"), QStringLiteral("sNombre"));
    BtnLimpiarPais = new QPushButton(QStringLiteral("&Limpiar"), agenda);
    addButton(agenda, BtnLimpiarPais);
    // Index 0 is the empty item with key 0 that addLookup puts first in each list.
    connect(BtnLimpiarPais, &QPushButton::clicked, pais, [pais] { pais->setCurrentIndex(0); });

    QWidget *campos = subPage(PaginasVentanas, QStringLiteral("Campos referenciados"));
    // This group is stored counting from 1, unlike the other radio groups, so its first choice is
    // 1 in the record; fillControls and takeControls make the shift.
    radioGroup(campos, m_controls, "rgEdicionLookup",
               {QStringLiteral("&Se puede editar el campo y se puede introducir cualquier valor. Si el valor introducido no existe en la "
                               "base de datos referenciada, se presentará un diálogo que permitirá crear dicho valor sobre la marcha."),
                QStringLiteral("Sól&o se puede seleccionar un valor entre los existentes en la base de datos referenciada")});
    radioGroup(campos, m_controls, "rgFiltroLookup",
               {QStringLiteral("&El campo presentará todos los valores disponibles"),
                QStringLiteral("E&l campo presentará los valores cuyo contenido vaya coincidiendo con el texto introducido")});

    QWidget *informes = subPage(PaginasVentanas, QStringLiteral("Informes"));
    addCheck(informes, "chbTextoUsrCabInformes", QStringLiteral("Imprimir un texto en la &cabecera"));
    addEdit(informes, "edTextoUsrCabInformes", QString(), 50);
    addCheck(informes, "chbTextoUsrPieInformes", QStringLiteral("Imprimir un texto en el &pie"));
    addEdit(informes, "edTextoUsrPieInformes", QString(), 50);
    addFont(informes, "edFontImp", QStringLiteral("Fuente de los informes"), true, false);
    addFont(informes, "edFontMemoImp", QStringLiteral("Fuente de las notas en los informes"), true);

    QWidget *apariencia = page(Apariencia);
    PaginasApariencia = new QTabWidget(apariencia);
    PaginasApariencia->setObjectName(QStringLiteral("PaginasApariencia"));
    vbox(apariencia)->addWidget(PaginasApariencia);
    QWidget *fuentes = subPage(PaginasApariencia, QStringLiteral("Fuentes"));
    addFont(fuentes, "edFontForms", QStringLiteral("Fuente general"));
    addFont(fuentes, "edFontCabeceraGrids", QStringLiteral("Cabeceras de las tablas"));
    addFont(fuentes, "edFontGrids", QStringLiteral("Tablas de datos"));
    addFont(fuentes, "edFontEdicion", QStringLiteral("Campos de edición"));
    addFont(fuentes, "edFontInfo", QStringLiteral("Campos de información"));
    addFont(fuentes, "edFontEdicionMemo", QStringLiteral("Notas ampliadas"), false, false);
    BtnFuentesDefecto = new QPushButton(QStringLiteral("Iniciali&zar fuentes por defecto"), fuentes);
    BtnPropagarFuente = new QPushButton(QStringLiteral("&Propagar tipo de fuente general"), fuentes);
    addButton(fuentes, BtnFuentesDefecto);
    addButton(fuentes, BtnPropagarFuente);
    QWidget *colores = subPage(PaginasApariencia, QStringLiteral("Colores"));
    addColor(colores, "edColorTextoResaltado", QStringLiteral("Texto resaltado"));
    addColor(colores, "edColorGrids", QStringLiteral("Tablas de datos"));
    addColor(colores, "edColorEspecialGrids", QStringLiteral("Columnas especiales"));
    addColor(colores, "edColorControlesInfo", QStringLiteral("Campos de información"));
    addColor(colores, "edColorCamposConFoco", QStringLiteral("Campo con el foco"));
    BtnColoresDefecto = new QPushButton(QStringLiteral("Iniciali&zar colores por defecto"), colores);
    addButton(colores, BtnColoresDefecto);
    BtnAparienciaDefecto = new QPushButton(QStringLiteral("&Inicializar apariencia por defecto"), apariencia);
    vbox(apariencia)->addWidget(BtnAparienciaDefecto, 0, Qt::AlignLeft);
    // Takes the controls into the record before the reset, because fillControls then rewrites
    // every control from the record and other edits not yet taken would be lost. The click
    // handlers below capture this lambda by value, as the local variable is gone once the
    // constructor ends.
    auto appearance = [this](OptionsRecord::Appearance what, const char *text) {
        if (!Messages::Preguntar(QStringLiteral("Assign default appearance options"), QString::fromLatin1(text), true))
            return;
        takeControls();
        m_options.resetAppearance(what);
        fillControls();
    };
    connect(BtnAparienciaDefecto, &QPushButton::clicked, this, [=] {
        appearance(OptionsRecord::Appearance::Both, "Warning: default appearance values are going to be assigned to the program.\r\r"
                                                    "Do you want to get default appearance values?");
    });
    connect(BtnFuentesDefecto, &QPushButton::clicked, this, [=] {
        appearance(OptionsRecord::Appearance::Fonts,
                   "Warning: default fonts are going to be assigned to the program.\r\rDo you want get default fonts?");
    });
    connect(BtnColoresDefecto, &QPushButton::clicked, this, [=] {
        appearance(OptionsRecord::Appearance::Colors,
                   "Warning: default colors are going to be assigned to the program.\r\rDo you want to get default colors?");
    });
    connect(BtnPropagarFuente, &QPushButton::clicked, this, [this] {
        if (!Messages::Preguntar(QString(), QStringLiteral("Do you want to assign General font to all screen fonts? (sizes, colors and "
                                                           "styles will not be changed)"), true))
            return;
        auto *general = control<QPushButton>(QStringLiteral("edFontForms"));
        for (const char *n : {"edFontCabeceraGrids", "edFontGrids", "edFontEdicion", "edFontInfo", "edFontEdicionMemo"}) {
            auto *box = control<QPushButton>(QString::fromLatin1(n));
            // Starts from the box's own record and replaces only name and charset, which is what
            // keeps size, style and colour. The result waits in m_fonts until takeControls; the
            // two report fonts are not in the list.
            OptionsRecord::FontRecord f = m_fonts.value(box);
            f.name = m_fonts.value(general).name;
            f.charset = m_fonts.value(general).charset;
            setFontBox(box, f);
        }
    });

    if (!multiUser) {
        QWidget *dirs = page(Directorios);
        addEdit(dirs, "edDirDatos", QStringLiteral("Directorio de los &datos"));
        BtnBuscarDirBackup = new QPushButton(QStringLiteral("B&uscar"), dirs);
        BtnBuscarDirBackup->setToolTip(QStringLiteral("Select a directory"));
        addEdit(dirs, "edDirBackup", QStringLiteral("Directorio de las &copias de seguridad"), 255, BtnBuscarDirBackup);
        connect(BtnBuscarDirBackup, &QPushButton::clicked, this, [this] {
            auto *edit = control<QLineEdit>(QStringLiteral("edDirBackup"));
            const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Select the destination directory for backup files"),
                                                                  edit->text());
            // An empty string means the directory dialog was cancelled, so the old path stays.
            if (!dir.isEmpty())
                edit->setText(dir);
        });
    } else {
        // updateEnabled uses this button without a null test, so a hidden one takes its place when
        // there is no directory page.
        BtnBuscarDirBackup = new QPushButton(this);
        BtnBuscarDirBackup->hide();
    }

    QWidget *inicio = page(Inicio);
    // The position of a choice is its stored value, here and in the group below, so new choices
    // belong at the end: one inserted in the middle would change the meaning of records already
    // saved.
    radioGroup(inicio, m_controls, "rgInicioProg",
               {QStringLiteral("Arrancar desde el menú de &inicio"), QStringLiteral("Arrancar &siempre con el escritorio"),
                QStringLiteral("Arrancar con el escritorio si estaba &abierto al cerrar la sesión")});
    radioGroup(inicio, m_controls, "rgVentanaIni",
               {QStringLiteral("&Documentos"), QStringLiteral("&Correspondencia"), QStringLiteral("La ventana activa al &cerrar"),
                QStringLiteral("&Ninguna")});

    QWidget *seguridad = page(Seguridad);
    gbEncriptar = new QWidget(seguridad);
    gbEncriptar->setObjectName(QStringLiteral("gbEncriptar"));
    vbox(seguridad)->addWidget(gbEncriptar);
    addCheck(gbEncriptar, "chbEmpaquetarDatos", QStringLiteral("&Guardar los datos encriptados"));
    vbox(gbEncriptar)->addWidget(new QLabel(Messages::displayText(QStringLiteral(
        "Specify if you want the data to be encrypted after closing the program.\r\rData encryption will prevent unauthorized access.")), gbEncriptar));
    // The four choices share a container so that updateEnabled can grey them with one call while
    // no password is set.
    gbPassword = new QWidget(seguridad);
    gbPassword->setObjectName(QStringLiteral("gbPassword"));
    vbox(seguridad)->addWidget(new QLabel(QStringLiteral(" Solicitar la clave de acceso "), seguridad));
    vbox(seguridad)->addWidget(gbPassword);
    addCheck(gbPassword, "chbPasswordGeneral", QStringLiteral("Al arra&ncar el programa"));
    addCheck(gbPassword, "chbPasswordRestaurar", QStringLiteral("Al &restaurar el programa desde la bandeja"));
    addCheck(gbPassword, "chbPasswordOpciones", QStringLiteral("Para cam&biar las opciones del programa"));
    addCheck(gbPassword, "chbPasswordSeguridad", QStringLiteral("Para cambiar las opciones de seg&uridad"));
    addCheck(seguridad, "chbAvisarDatosInseguros", QStringLiteral("Avisar al cerrar si los datos no están &encriptados"));
    // Made without a caption; updateEnabled writes one that depends on whether a password exists.
    BtnPassword = new QPushButton(seguridad);
    BtnEliminarPassword = new QPushButton(QStringLiteral("Eli&minar la clave de acceso"), seguridad);
    addButton(seguridad, BtnPassword);
    addButton(seguridad, BtnEliminarPassword);
    if (multiUser) {
        // These controls are hidden, not left out, because the rules below and updateEnabled use
        // them by name. Hidden, they still carry their record values through fillControls and
        // takeControls.
        gbEncriptar->hide();
        gbBackup->hide();
        check(QStringLiteral("chbPasswordGeneral"))->hide();
        check(QStringLiteral("chbAvisarDatosInseguros"))->hide();
    }

    // Rules between the controls.
    auto *opciones = check(QStringLiteral("chbPasswordOpciones"));
    auto *seg = check(QStringLiteral("chbPasswordSeguridad"));
    // The two boxes exclude each other. toggled also fires when code changes a box, so the rule
    // holds during fillControls too: if a record has both flags, the one filled later stays
    // checked. Unchecking passes false, which does nothing, so the pair can't call each other in a
    // loop.
    connect(opciones, &QCheckBox::toggled, this, [seg](bool on) { if (on) seg->setChecked(false); });
    connect(seg, &QCheckBox::toggled, this, [opciones](bool on) { if (on) opciones->setChecked(false); });
    auto *empaquetar = check(QStringLiteral("chbEmpaquetarDatos"));
    // clicked is not sent by setChecked, so filling the dialog asks nothing. Switching encryption
    // on also checks the password at start-up; switching it off while a password is set needs a
    // confirmation, and a refusal checks the box again.
    connect(empaquetar, &QCheckBox::clicked, this, [this, empaquetar](bool on) {
        if (on) {
            check(QStringLiteral("chbPasswordGeneral"))->setChecked(true);
        } else if (m_options.flag(OptionsRecord::PasswordSet)
                   && !Messages::Preguntar(QStringLiteral("Deactivate data encryption"),
                                           QStringLiteral("Warning: if data encryption is deactivated, your information could be "
                                                          "accessed from outside the program.\r\rDo you want to deactivate data encryption?"),
                                           true)) {
            empaquetar->setChecked(true);
        }
        updateEnabled();
    });
    for (const char *n : {"chbVerRegBorrar", "chbConfirmarBorrar"})
        connect(check(QString::fromLatin1(n)), &QCheckBox::clicked, this, [this] {
            // The boxes are read after the click has changed them, so the warning comes with
            // whichever of the two is switched off last.
            if (!m_filling && !check(QStringLiteral("chbVerRegBorrar"))->isChecked() && !check(QStringLiteral("chbConfirmarBorrar"))->isChecked())
                Messages::Avisar(QString(), QStringLiteral(
                    "Warning: if both deletion verification checkboxes are unchecked, the program will delete the active record of any "
                    "function when the DELETE key is pressed without asking for confirmation.\r\rThis configuration may cause the "
                    "accidental deletion of some record if the DELETE key is pressed unintentionally. Please, use this configuration with caution."),
                    Messages::Warning);
        });
    connect(BtnPassword, &QPushButton::clicked, this, [this] {
        QString password;
        // The dialog is a callback set from outside; when it is unset or returns false, nothing
        // changes.
        if (!newPasswordDialog || !newPasswordDialog(password))
            return;
        // Edits in the other controls are taken first, so that the refill below doesn't undo them.
        // It must also come before PasswordGeneral is set, or the box, perhaps still unchecked,
        // would overwrite the flag.
        takeControls();
        AccessToken::store(m_options.bytes(), AccessToken::tokenOf(password));
        if (!m_multiUser)
            m_options.setFlag(OptionsRecord::PasswordGeneral, true);
        fillControls();
    });
    connect(BtnEliminarPassword, &QPushButton::clicked, this, &TFormOpciones::removePassword);
    // Reaches the check boxes made so far, so one created after this loop needs its own
    // connection. Slots run in the order they were connected, so updateEnabled sees the states
    // left by the handlers above.
    for (QCheckBox *c : findChildren<QCheckBox *>())
        connect(c, &QCheckBox::clicked, this, &TFormOpciones::updateEnabled);
    // Adding the first tab to an empty tab widget already sends currentChanged, so these
    // connections wait until the controls that updateEnabled uses without a test exist.
    connect(Paginas, &QTabWidget::currentChanged, this, &TFormOpciones::onPageChanged);
    connect(PaginasVentanas, &QTabWidget::currentChanged, this, &TFormOpciones::updateEnabled);
    connect(PaginasApariencia, &QTabWidget::currentChanged, this, &TFormOpciones::updateEnabled);

    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnDefecto = new QPushButton(QStringLiteral("De&fecto"), this);
    BtnAceptar->setDefault(true);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormOpciones::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormOpciones::reject);
    connect(BtnDefecto, &QPushButton::clicked, this, [this] {
        if (!Messages::Preguntar(QStringLiteral("Assign default options"),
                                 QStringLiteral("Warning: default values are going to be assigned to the program options and to all the "
                                                "windows.\r\rThis action may change current options values, but will maintain security "
                                                "information, the program password and data encryption.\r\rDo you want to get default values now?"),
                                 true))
            return;
        // takeControls is not called here, unlike in the appearance resets, so edits not yet taken
        // give way to the values in the record. Cancel still brings back the bytes kept at
        // opening.
        m_options.resetKeepingSecurity(ProgramDir::path());
        fillControls();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnDefecto);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Paginas);
    layout->addLayout(buttons);

    // Show: keep the record as it is, so that cancelling undoes everything.
    m_saved = m_options.bytes();
    // Read once, at opening: changing the security check box or the password during this visit
    // doesn't alter whether onPageChanged asks. It takes both flags, since without a password
    // there is nothing to ask for.
    m_securityGuard = m_options.flag(OptionsRecord::PasswordSeguridad) && m_options.flag(OptionsRecord::PasswordSet);
    // The page to return to when access to Seguridad is refused. Set before the first selection,
    // so there is a page to go back to from the start.
    m_previousPage = multiUser ? Servidor : General;
    selectPage(m_previousPage);
    fillControls();

    // Each page keeps its boxes at their natural height, gathered at the top, and the dialog opens at
    // its natural width: the tab rows alone would ask for the whole screen.
    for (QTabWidget *tabs : {Paginas, PaginasVentanas, PaginasApariencia})
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget *p = tabs->widget(i);
            auto *box = qobject_cast<QVBoxLayout *>(p->layout());
            // A page that holds nested tabs gets no stretch, so the tabs can use its height. The
            // stretch is added only now because formIn looks at the last item: an earlier one
            // would have made each following row start a new form.
            if (box && !p->findChild<QTabWidget *>())
                box->addStretch(1);
        }
    for (QTabWidget *tabs : {Paginas, PaginasVentanas, PaginasApariencia})
        tabs->setUsesScrollButtons(true);
    // Captions are wrapped before the size is measured, as one long unbroken caption would set the
    // dialog's minimum width.
    wrapLongCaptions();
    resize(std::max(minimumSizeHint().width(), 640), minimumSizeHint().height());
}

// A choice with a long caption takes two or three lines instead of the whole screen's width.
void TFormOpciones::wrapLongCaptions()
{
    for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
        // A caption that already holds a line feed is left alone, so showEvent can call this again
        // without wrapping twice. Those of up to 90 characters stay on one line, although a
        // wrapped line is shorter.
        if (b->text().size() <= 90 || b->text().contains(QLatin1Char('\n')))
            continue;
        QStringList lines{QString()};
        for (const QString &word : b->text().split(QLatin1Char(' '))) {
            // The space isn't counted: a line of 75 characters takes a word of 5 (81 with the
            // space), while a word of 6 starts a new line. A word longer than the limit gets a
            // line to itself, since an empty line accepts any word.
            if (!lines.last().isEmpty() && lines.last().size() + word.size() > 80)
                lines << QString();
            lines.last() += (lines.last().isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        b->setText(lines.join(QLatin1Char('\n')));
    }
}

void TFormOpciones::showEvent(QShowEvent *event)
{
    wrapLongCaptions();   // captions translated since
    QDialog::showEvent(event);
}

// Tabs appear in the order of the calls. The layout is made at once, which the stretch loop at the
// end of the constructor needs to find.
QWidget *TFormOpciones::page(const QString &name)
{
    auto *w = new QWidget(Paginas);
    w->setObjectName(QStringLiteral("ts") + name);
    vbox(w);
    Paginas->addTab(w, name);
    return w;
}

// The callers use the result without a null test, so the name must belong to a check box already
// added.
QCheckBox *TFormOpciones::check(const QString &name) const
{
    return control<QCheckBox>(name);
}

// The object name is also the key in m_controls. To be filled and stored, it must equal the
// field's name in the record; with any other name the box shows but its value goes nowhere.
QCheckBox *TFormOpciones::addCheck(QWidget *page, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, page);
    c->setObjectName(QString::fromLatin1(name));
    vbox(page)->addWidget(c);
    m_controls.insert(c->objectName(), c);
    return c;
}

// The box is limited to maxLength characters, and from 5 down it is narrowed as well: 5 characters
// get the width of 9 digits. A widget in beside shares the row and needs a caption, because its
// label is looked up afterwards and there is none without one.
QLineEdit *TFormOpciones::addEdit(QWidget *page, const char *name, const QString &caption, int maxLength, QWidget *beside)
{
    auto *e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    // A short number gets a short box.
    if (maxLength <= 5)
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (maxLength + 4));
    QWidget *field = beside ? boxRow(page, {e, beside}) : e;
    if (caption.isEmpty())
        vbox(page)->addWidget(field);   // the text of the check box above it
    else
        formIn(page)->addRow(caption, field);
    // The form knows only the row that wraps the box and its neighbour, so the label's shortcut
    // has to be pointed at the box itself.
    if (beside)
        static_cast<QLabel *>(formIn(page)->labelForField(field))->setBuddy(e);
    m_controls.insert(e->objectName(), e);
    return e;
}

// The button shows the font and opens the dialog that changes it, but the value is the FontRecord
// in m_fonts. Cancelling leaves that untouched, and a choice reaches the options only through
// takeControls.
QPushButton *TFormOpciones::addFont(QWidget *page, const char *name, const QString &caption, bool printer, bool effects)
{
    auto *b = new QPushButton(page);
    b->setObjectName(QString::fromLatin1(name));
    formIn(page)->addRow(caption, b);
    m_controls.insert(b->objectName(), b);
    connect(b, &QPushButton::clicked, this, [this, b, printer, effects] {
        OptionsRecord::FontRecord f = m_fonts.value(b);
        QFont initial(f.name, f.size);
        initial.setBold(f.style & 1);
        initial.setItalic(f.style & 2);
        bool ok = false;
        Q_UNUSED(effects)   // Qt's font dialog has no effects section to leave out
        const QFont chosen = QFontDialog::getFont(&ok, initial, this);
        if (!ok)
            return;
        f.name = chosen.family();
        // Report fonts are held between 8 and 10 points: choosing 14 stores 10, choosing 6 stores
        // 8. Screen fonts keep the size chosen.
        f.size = printer ? std::clamp(chosen.pointSize(), 8, 10) : chosen.pointSize();
        // One bit per effect, so bold italic is 1 | 2 = 3; setFontBox reads the same bits. Colour
        // and charset are not set here and stay as they were in the record.
        f.style = (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) | (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0);
        setFontBox(b, f);
    });
    return b;
}

QPushButton *TFormOpciones::addColor(QWidget *page, const char *name, const QString &caption)
{
    auto *b = new QPushButton(page);
    b->setObjectName(QString::fromLatin1(name));
    formIn(page)->addRow(caption, b);
    m_controls.insert(b->objectName(), b);
    connect(b, &QPushButton::clicked, this, [this, b] {
        const QColor c = QColorDialog::getColor(m_colors.value(b), this);
        // Cancelling the colour dialog returns an invalid colour, and the box then keeps the one
        // it had.
        if (c.isValid())
            setColorBox(b, c);
    });
    return b;
}

// Item 0 is empty with key 0 and means no choice. Each item after it carries the row's Id as its
// data and, in UserRole + 1, the entity a contact belongs to, which filterContacts compares; for
// tables other than BdContactosReg that second value is 0. Without an open engine the list has
// just the empty item.
QComboBox *TFormOpciones::addLookup(QWidget *page, const char *name, const QString &caption, const QString &table, const QString &field)
{
    auto *c = new QComboBox(page);
    c->setObjectName(QString::fromLatin1(name));
    c->setProperty("table", table);
    c->setProperty("field", field);
    c->addItem(QString(), 0);
    if (m_data && m_data->engine() && m_data->engine()->isOpen()) {
        try {
            // Table and field names become part of the SQL text, so they must be fixed names from
            // the code. The result columns are Id, the text shown and the owning entity, in that
            // order.
            QSqlQuery q = m_data->engine()->exec(QStringLiteral("select Id, %1, %2 from %3 order by %1")
                                                     .arg(field, table == QLatin1String("BdContactosReg") ? QStringLiteral("pEntidad") : QStringLiteral("0"), table));
            while (q.next()) {
                c->addItem(q.value(1).toString(), q.value(0).toLongLong());
                c->setItemData(c->count() - 1, q.value(2), Qt::UserRole + 1);
            }
        } catch (const std::exception &) {
            // An unreadable list stays empty; the option keeps its stored key.
        }
    }
    auto *clear = new QPushButton(QStringLiteral("×"), page);
    clear->setToolTip(QStringLiteral("Clear the field contents"));
    connect(clear, &QPushButton::clicked, c, [c] {
        c->setCurrentIndex(0);
        c->setFocus();
    });
    formIn(page)->addRow(caption, boxRow(page, {c, clear}));
    // The form's field is the row around the combo box, so the label is found through the box's
    // parent and then tied to the box.
    static_cast<QLabel *>(formIn(page)->labelForField(c->parentWidget()))->setBuddy(c);
    m_controls.insert(c->objectName(), c);
    return c;
}

// Rows are hidden, not removed, so indexes stay valid and findData still finds each key. With
// entity 7 chosen, a contact of entity 7 stays visible and one of entity 9 is hidden; with no
// entity (key 0) the whole list shows. The loop starts at 1 to keep the empty item within reach.
void TFormOpciones::filterContacts(QComboBox *entity, std::initializer_list<QComboBox *> contacts)
{
    const qint64 id = entity->currentData().toLongLong();
    for (QComboBox *c : contacts) {
        auto *view = qobject_cast<QListView *>(c->view());
        for (int i = 1; i < c->count(); ++i) {
            const bool fits = id == 0 || c->itemData(i, Qt::UserRole + 1).toLongLong() == id;
            if (view)
                view->setRowHidden(i, !fits);
        }
        // A chosen contact that the filter no longer holds is cleared.
        if (id != 0 && c->currentIndex() > 0 && c->currentData(Qt::UserRole + 1).toLongLong() != id)
            c->setCurrentIndex(0);
    }
}

// Font changes go through here so that m_fonts, which takeControls reads, and the look of the
// button stay in step. The button shows the font at its real size and style, with the record's
// colour as its text colour.
void TFormOpciones::setFontBox(QPushButton *box, const OptionsRecord::FontRecord &f)
{
    m_fonts.insert(box, f);
    QFont font(f.name, f.size);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    box->setFont(font);
    box->setText(QStringLiteral(" %1, %2").arg(f.name).arg(f.size));
    QPalette p = box->palette();
    p.setColor(QPalette::ButtonText, OptionsRecord::toColor(f.color));
    box->setPalette(p);
}

// takeControls reads m_colors, not the button, so a new colour has to be set through here to be
// stored.
void TFormOpciones::setColorBox(QPushButton *box, const QColor &c)
{
    m_colors.insert(box, c);
    box->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
    box->setText(c.name());
}

// Copies the record into the controls, choosing the conversion by widget type. takeControls is its
// mirror, so a field that needs a special case here needs the reverse one there. Fields without a
// control in this dialog are skipped.
void TFormOpciones::fillControls()
{
    // Lets handlers tell a change made by code from one made by the user, as the deletion warning
    // does.
    m_filling = true;
    for (const OptionsRecord::FieldDef &f : OptionsRecord::fields()) {
        QWidget *w = m_controls.value(QString::fromLatin1(f.name));
        if (!w)
            continue;
        const QVariant v = m_options.value(QString::fromLatin1(f.name));
        if (auto *c = qobject_cast<QCheckBox *>(w))
            c->setChecked(v.toBool());
        else if (auto *s = qobject_cast<QSpinBox *>(w))
            s->setValue(v.toInt());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(v.toString());
        else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            // The record counts this position from 1: a stored 3 selects index 2, Left, and a
            // value out of range goes to the nearest end, so 9 selects Right. Other combo boxes
            // look up the stored key; a key that isn't in the list gives -1, which max turns into
            // item 0.
            if (f.name == QLatin1String("cbPosBotonera"))
                cb->setCurrentIndex(std::clamp(v.toInt() - 1, 0, 3));
            else
                cb->setCurrentIndex(std::max(0, cb->findData(v.toLongLong())));
        } else if (auto *g = groupOf(w)) {
            // A stored 1 is the first choice of rgEdicionLookup, button 0. A value with no button
            // of that id leaves the group as it is.
            const int index = f.name == QLatin1String("rgEdicionLookup") ? v.toInt() - 1 : v.toInt();
            if (QAbstractButton *b = g->button(index))
                b->setChecked(true);
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            // Font and colour boxes are both push buttons, so only the field's kind tells them
            // apart.
            if (f.kind == OptionsRecord::Kind::Font)
                setFontBox(b, m_options.font(f.offset));
            else if (f.kind == OptionsRecord::Kind::Color)
                setColorBox(b, v.value<QColor>());
        }
    }
    m_filling = false;
    // The refill may have changed check boxes without a click, so what depends on them is worked
    // out again here.
    updateEnabled();
}

// Text that is empty or not a number gives 7, and a number below 1 gives 1: "" becomes 7, "0"
// becomes 1 and " 15 " becomes 15.
int TFormOpciones::daysValue(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return 7;
    return v < 1 ? 1 : v;
}

// Writes the controls into the record in memory; only accept saves it to disk. Actions that change
// the record and then refill the controls call this first, so that edits on the other pages
// survive the refill.
void TFormOpciones::takeControls()
{
    for (const OptionsRecord::FieldDef &f : OptionsRecord::fields()) {
        const QString name = QString::fromLatin1(f.name);
        QWidget *w = m_controls.value(name);
        if (!w)
            continue;
        if (auto *c = qobject_cast<QCheckBox *>(w))
            m_options.setValue(name, c->isChecked());
        else if (auto *s = qobject_cast<QSpinBox *>(w))
            m_options.setValue(name, s->value());
        else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            if (name == QLatin1String("edDiasRespuestaProxima") || name == QLatin1String("edDiasPrestamoProximo"))
                m_options.setValue(name, daysValue(e->text()));
            else if (name == QLatin1String("edPuerto")) {
                // A port that is empty or can't be read as a number is stored as 0.
                bool ok = false;
                const int port = e->text().toInt(&ok);
                m_options.setValue(name, ok ? port : 0);
            } else
                m_options.setValue(name, e->text());
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            // Index 2 of cbPosBotonera goes back as 3. The other boxes store the key of the chosen
            // item, which is 0 for the empty one.
            m_options.setValue(name, name == QLatin1String("cbPosBotonera") ? cb->currentIndex() + 1 : cb->currentData().toInt());
        } else if (auto *g = groupOf(w)) {
            // checkedId is -1 when no button is chosen; max turns that into the first choice, so
            // the record gets a valid index.
            const int index = std::max(0, g->checkedId());
            m_options.setValue(name, name == QLatin1String("rgEdicionLookup") ? index + 1 : index);
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            if (f.kind == OptionsRecord::Kind::Font)
                m_options.setFont(f.offset, m_fonts.value(b));
            else if (f.kind == OptionsRecord::Kind::Color)
                m_options.setValue(name, m_colors.value(b));
        }
    }
}

QString TFormOpciones::currentPageName() const
{
    return currentPage(Paginas);
}

// A name without a page changes nothing. A real change sends currentChanged, so once the
// constructor has connected it, selecting a page also runs onPageChanged and its password check.
void TFormOpciones::selectPage(const QString &name)
{
    for (int i = 0; i < Paginas->count(); ++i)
        if (Paginas->widget(i)->objectName() == QStringLiteral("ts") + name)
            Paginas->setCurrentIndex(i);
}

// A page without an entry, or an empty name, gets the general value 4105. The table is built at
// the first call, when the page names it uses as keys already exist.
int TFormOpciones::helpContextOf(const QString &page)
{
    static const QHash<QString, int> contexts = {{Servidor, 41102}, {General, 4110}, {Ventanas, 4112}, {Apariencia, 4113},
                                                 {Directorios, 4114}, {Inicio, 4120}, {Seguridad, 4150}};
    return contexts.value(page, 4105);
}

// By the time this runs the tab has already changed, so a refusal means going back to the page
// before. With no askPassword callback set, access counts as refused. One correct answer opens the
// security page for as long as the dialog lives.
void TFormOpciones::onPageChanged()
{
    const QString now = currentPageName();
    if (now == Seguridad && m_securityGuard && !m_securityOpened) {
        const bool granted = askPassword && askPassword(QStringLiteral("Access to security options"), AccessToken::read(m_options.bytes()));
        if (!granted) {
            // With its signals blocked, going back doesn't call this method again, so
            // updateEnabled has to be called by hand.
            const QSignalBlocker block(Paginas);
            selectPage(m_previousPage);
            updateEnabled();
            return;
        }
        m_securityOpened = true;
    }
    m_previousPage = now;
    updateEnabled();
}

// Works everything out from the check boxes, the pages in front and the password flag, keeping no
// state of its own, so it can be called after any change once the controls exist.
void TFormOpciones::updateEnabled()
{
    const QString pageName = currentPageName();
    setProperty("helpContext", helpContextOf(pageName));   // F1 opens the page in front
    const QString sub = currentPage(PaginasVentanas);
    const QString look = currentPage(PaginasApariencia);
    // on needs a check box that exists, while enable passes over a name that isn't in m_controls.
    auto on = [this](const char *n) { return check(QString::fromLatin1(n))->isChecked(); };
    auto enable = [this](const char *n, bool state) {
        if (QWidget *w = m_controls.value(QString::fromLatin1(n)))
            w->setEnabled(state);
    };
    enable("LblPosBotonera", on("chbBotonera"));
    enable("cbPosBotonera", on("chbBotonera"));
    enable("chbNombresBotones", on("chbBotonera"));
    enable("chbIconizarInicio", on("chbBarraTareas"));
    enable("seDiasBackup", on("chbAvisarBackup"));
    enable("LblDiasBackup", on("chbAvisarBackup"));
    for (const char *n : {"luDestino", "luDestinatario"})
        enable(n, on("chbInicializarDestinatario"));
    for (const char *n : {"luOrigen", "luRemitente", "luPorOrdenDe"})
        enable(n, on("chbInicializarRemitente"));
    enable("edTextoUsrCabInformes", on("chbTextoUsrCabInformes"));
    enable("edTextoUsrPieInformes", on("chbTextoUsrPieInformes"));
    // Both levels are tested because a nested tab widget keeps its current tab while another main
    // page is in front: with Agenda left open under Ventanas, sub is still Agenda when General is
    // shown.
    BtnLimpiarPais->setEnabled(pageName == Ventanas && sub == QLatin1String("Agenda"));
    BtnAparienciaDefecto->setEnabled(pageName == Apariencia);
    BtnFuentesDefecto->setEnabled(pageName == Apariencia && look == QLatin1String("Fuentes"));
    BtnPropagarFuente->setEnabled(pageName == Apariencia && look == QLatin1String("Fuentes"));
    BtnColoresDefecto->setEnabled(pageName == Apariencia && look == QLatin1String("Colores"));
    enable("edColorTextoResaltado", pageName == Apariencia && look == QLatin1String("Colores"));
    BtnBuscarDirBackup->setEnabled(pageName == Directorios);
    // Read from the record, so code that sets or removes the password must write it there before
    // calling this.
    const bool password = m_options.flag(OptionsRecord::PasswordSet);
    gbPassword->setEnabled(password);
    enable("chbEmpaquetarDatos", password);
    // The caption can change while the dialog is open, so it is translated each time it is set.
    BtnPassword->setText(Idioma::translated(password ? QStringLiteral("Modify current pass&word") : QStringLiteral("Enter a new pass&word")));
    BtnPassword->setEnabled(pageName == Seguridad);
    BtnEliminarPassword->setEnabled(pageName == Seguridad && password);
}

void TFormOpciones::removePassword()
{
    if (!Messages::Preguntar(QStringLiteral("Remove program password"),
                             QStringLiteral("Warning: if you remove the program password, your information will be unprotected against "
                                            "unauthorized access.\r\rDo you want to remove the password?"),
                             true))
        return;
    // Must come before the clearing: later, the password boxes that are still checked would write
    // their flags back into the record.
    takeControls();
    AccessToken::clear(m_options.bytes());
    // Clears every flag from one offset to the other, so it relies on the record keeping
    // encryption and the password choices side by side; a field placed between them would be
    // cleared as well.
    for (int offset = OptionsRecord::EmpaquetarDatos; offset <= OptionsRecord::PasswordOpciones; ++offset)
        m_options.setFlag(offset, false);
    fillControls();
}

void TFormOpciones::accept()
{
    // Takes the focus from the box being edited, so that its editing ends before the values are
    // read.
    BtnAceptar->setFocus();
    takeControls();
    // Done after takeControls and before save, so that no control can put the text back and the
    // emptied value is what reaches the file.
    if (m_multiUser)
        m_options.setString(1638, 15, QString());
    // If save throws, the language is not stored and the dialog stays open, because both steps
    // come after it.
    m_options.save(m_optionsPath);
    const auto chosen = Idioma::Language(cbIdioma->currentData().toInt());
    // Compared first, so the message about the next start appears only when the language really
    // changes.
    if (chosen != Idioma::chosenLanguage(languageSettings)) {
        Idioma::setChosenLanguage(languageSettings, chosen);
        Messages::Avisar(QString(), QStringLiteral("The program will use the chosen language the next time it starts."));
    }
    QDialog::accept();
}

// Escape and the window's close button end here too, so they undo the changes just as Cancel does.
// The file on disk is not touched, and the language needs no undoing because only accept stores
// it.
void TFormOpciones::reject()
{
    // Everything changed in the dialog goes back, a new or removed password included.
    m_options.bytes() = m_saved;
    QDialog::reject();
}
