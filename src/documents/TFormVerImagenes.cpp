/*
 * Shows the picture stored in the current row of a list window's data set, with fitting, zooming,
 * dragging, full screen, printing, and loading, saving or deleting the picture. abrir runs the
 * viewer modally on the list's own data set, so moving here moves the list too. showRecord decodes
 * the Imagen field into the panel, the panel works out where to draw it, and updateActions brings
 * the buttons into line. Window and print settings live at fixed places in the options record:
 * they are read in the constructors and written back when the windows close.
 */
#include "documents/TFormVerImagenes.h"

#include "ui/DataControls.h"
#include "base/Messages.h"
#include "datastore/Schema.h"
#include "base/tExcepcion.h"
#include "datastore/DataSet.h"
#include "datastore/TFormModuloDatos.h"
#include "grid/tFormMdi.h"
#include "documents/DocumentImage.h"
#include "ui/BusyCursor.h"
#include "grid/GridExport.h"
#include "formats/OptionsRecord.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

// One entry point for both file dialogs, with save choosing between them. The default returns an
// empty string when the user cancels, and both callers stop on that. Being static, a replacement
// applies to every viewer.
std::function<QString(QWidget *, const QString &, const QString &, const QString &, bool)> TFormVerImagenes::chooseFile =
    [](QWidget *parent, const QString &title, const QString &folder, const QString &filter, bool save) {
        return save ? QFileDialog::getSaveFileName(parent, title, folder, filter) : QFileDialog::getOpenFileName(parent, title, folder, filter);
    };

namespace {
// Where the viewer keeps its settings in the options record.
enum ViewerBlock { VValid = 7103, VState = 7104, VLeft = 7105, VTop = 7109, VWidth = 7113, VHeight = 7117, VFit = 7121, VFull = 7122 };
// The gaps between the numbers match the width of each value: PPrinter and PPaper are written with
// setInt32 and take four places (7274 to 7277, 7278 to 7281), while flags and bytes take one. A
// new setting must not fall inside a wider neighbour. ViewerBlock follows the same spacing.
enum PrintBlock { PValid = 7273, PPrinter = 7274, PPaper = 7278, POrientation = 7282, PSize = 7283, POnlyImage = 7284 };

// One entry of the paper list: the name shown in the combo box and the Qt page size it prints on.
// Several names share one size, for example Letter, LetterSmall and Note.
struct Paper
{
    const char *name;
    QPageSize::PageSizeId id;
};
// The combo box is filled in this order and its index is used both to look up the size in setUp
// and as the stored PPaper value. A stored 9 means A4, so inserting or reordering entries would
// change the meaning of saved settings; add new ones at the end.
const Paper papers[] = {
    {"Default", QPageSize::A4},      {"Letter", QPageSize::Letter},   {"LetterSmall", QPageSize::Letter}, {"Tabloid", QPageSize::Tabloid},
    {"Ledger", QPageSize::Ledger},   {"Legal", QPageSize::Legal},     {"Statement", QPageSize::Statement}, {"Executive", QPageSize::Executive},
    {"A3", QPageSize::A3},           {"A4", QPageSize::A4},           {"A4Small", QPageSize::A4},          {"A5", QPageSize::A5},
    {"B4", QPageSize::B4},           {"B5", QPageSize::B5},           {"Folio", QPageSize::Folio},         {"Quarto", QPageSize::Quarto},
    {"qr10X14", QPageSize::Imperial10x14}, {"qr11X17", QPageSize::Tabloid}, {"Note", QPageSize::Letter},
    {"Env9", QPageSize::Envelope9},  {"Env10", QPageSize::Envelope10}, {"Env11", QPageSize::Envelope11}, {"Env12", QPageSize::Envelope12},
    {"Env14", QPageSize::Envelope14}, {"CSheet", QPageSize::AnsiC},   {"DSheet", QPageSize::AnsiD},        {"ESheet", QPageSize::AnsiE},
};

// The layout dialog of a printed picture.
class TFormVerImagenesPrintDlg : public QDialog
{
public:
    // Builds the controls with their defaults first and applies the remembered settings last, so
    // anything not remembered keeps its default: the system's default printer, A4, portrait,
    // proportional size, with header and footer.
    TFormVerImagenesPrintDlg(const QImage &image, const QString &recordText, const QString &header, const QString &footer,
                             OptionsRecord &options, QWidget *parent)
        : QDialog(parent), m_image(image), m_record(recordText), m_header(header), m_footer(footer), m_options(options)
    {
        setObjectName(QStringLiteral("TFormVerImagenesPrintDlg"));
        setWindowTitle(QStringLiteral("Imprimir imagen: ") + recordText);
        auto *layout = new QHBoxLayout(this);
        auto *preview = new QLabel(this);
        preview->setFixedSize(180, 240);
        preview->setAlignment(Qt::AlignCenter);
        preview->setFrameShape(QFrame::StyledPanel);
        // The thumbnail is scaled to 170 x 230 to leave a margin inside the fixed 180 x 240 label.
        if (!image.isNull())
            preview->setPixmap(QPixmap::fromImage(image.scaled(170, 230, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        layout->addWidget(preview);
        auto *right = new QVBoxLayout;
        layout->addLayout(right);
        auto *form = formLayout();
        right->addLayout(form);
        printers = new QComboBox(this);
        printers->setObjectName(QStringLiteral("cbImpresoras"));
        printers->addItems(QPrinterInfo::availablePrinterNames());
        printers->setCurrentText(QPrinterInfo::defaultPrinterName());
        form->addRow(QStringLiteral("Impresora"), printers);
        paper = new QComboBox(this);
        paper->setObjectName(QStringLiteral("cbPapel"));
        // Filled straight from the table so that the combo index and the table index are the same
        // number.
        for (const Paper &p : papers)
            paper->addItem(QString::fromLatin1(p.name));
        paper->setCurrentText(QStringLiteral("A4"));
        form->addRow(QStringLiteral("&Tamaño del papel"), paper);
        auto *orientation = new QGroupBox(QStringLiteral(" Orientación del papel "), this);
        auto *ol = new QVBoxLayout(orientation);
        portrait = new QRadioButton(QStringLiteral("V&ertical"), orientation);
        landscape = new QRadioButton(QStringLiteral("&Horizontal"), orientation);
        portrait->setChecked(true);
        ol->addWidget(portrait);
        ol->addWidget(landscape);
        right->addWidget(orientation);
        auto *size = new QGroupBox(QStringLiteral(" Tamaño de la imagen "), this);
        auto *sl = new QVBoxLayout(size);
        const char *sizes[] = {"Tamaño &real", "Aj&ustada al máximo", "Aju&stada proporcional"};
        // The position in sizeChoice is the number that is stored and handed to
        // ImageZoom::printPlacement: 0 real size, 1 stretched, 2 proportional.
        for (int i = 0; i < 3; ++i) {
            sizeChoice[i] = new QRadioButton(QString::fromUtf8(sizes[i]), size);
            sl->addWidget(sizeChoice[i]);
        }
        sizeChoice[2]->setChecked(true);
        right->addWidget(size);
        onlyImage = new QCheckBox(QStringLiteral("Imprimir sól&o la imagen (sin cabecera ni pie)"), this);
        right->addWidget(onlyImage);
        auto *buttons = new QHBoxLayout;
        auto *view = new QPushButton(QStringLiteral("&Visualizar"), this);
        auto *print = new QPushButton(QStringLiteral("&Imprimir"), this);
        auto *close = new QPushButton(QStringLiteral("&Cerrar"), this);
        // Without an installed printer there is nothing to set up, so only closing stays possible.
        view->setEnabled(printers->count() > 0);
        print->setEnabled(printers->count() > 0);
        buttons->addWidget(view);
        buttons->addWidget(print);
        buttons->addWidget(close);
        right->addLayout(buttons);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        connect(view, &QPushButton::clicked, this, [this] {
            QPrinter printer;
            setUp(printer);
            QPrintPreviewDialog dialog(&printer, this);
            // The preview asks for the page again whenever it needs repainting, for instance after
            // its page setup changes, so render takes its measures from the printer it is given
            // and not from the combo boxes.
            connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { render(*p); });
            dialog.exec();
        });
        // Printing closes the dialog, while a preview returns to it so that the choices can still
        // be changed.
        connect(print, &QPushButton::clicked, this, [this] {
            QPrinter printer;
            setUp(printer);
            render(printer);
            accept();
        });
        // Two conditions: the block must have been written before, and the user must have asked
        // for window parameters to be remembered. The numbers are clamped because they come from
        // stored data and index the combo box and sizeChoice.
        if (options.flag(PValid) && options.value(QStringLiteral("chbParamVentanas")).toBool()) {
            paper->setCurrentIndex(std::clamp(int(options.int32(PPaper)), 0, paper->count() - 1));
            (options.byte(POrientation) ? landscape : portrait)->setChecked(true);
            sizeChoice[std::clamp(options.byte(PSize), 0, 2)]->setChecked(true);
            onlyImage->setChecked(options.flag(POnlyImage));
            // The printer is remembered by its position. With a stored 3 and only two printers
            // present, the default printer stays selected; a stored -1, meaning nothing was
            // selected, becomes the first entry.
            if (options.int32(PPrinter) < printers->count())
                printers->setCurrentIndex(std::max(0, int(options.int32(PPrinter))));
        }
    }
    // Saves the choices however the dialog was left, including with Cerrar. The child widgets can
    // still be read here because the QWidget base class deletes them only after this body has run.
    // The options are written even if remembering is turned off; that preference is tested on
    // reading.
    ~TFormVerImagenesPrintDlg() override
    {
        m_options.setFlag(PValid, true);
        m_options.setInt32(PPrinter, printers->currentIndex());
        m_options.setInt32(PPaper, paper->currentIndex());
        m_options.setByte(POrientation, landscape->isChecked() ? 1 : 0);
        m_options.setByte(PSize, sizeChoice[0]->isChecked() ? 0 : sizeChoice[1]->isChecked() ? 1 : 2);
        m_options.setFlag(POnlyImage, onlyImage->isChecked());
    }

    // Carries the printer, paper and orientation over to a fresh QPrinter. It has to run before a
    // painter is opened on that printer, since the page layout is fixed for the page once painting
    // has begun.
    void setUp(QPrinter &printer)
    {
        if (!printers->currentText().isEmpty())
            printer.setPrinterName(printers->currentText());
        // A combo box without a selection reports -1; the lower bound turns that into the first
        // entry instead of reading before the table.
        printer.setPageSize(QPageSize(papers[std::max(paper->currentIndex(), 0)].id));
        printer.setPageOrientation(landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    }

    // One page: title and header text, the picture, footer text with the date and time.
    void render(QPrinter &printer)
    {
        // Opening the painter starts the print job and its destruction at the end of the method
        // finishes it, which gives exactly one page.
        QPainter p(&printer);
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // The painter's origin is the corner of the printable area, so only the width and height
        // of the page rectangle are used. This local name hides the paper combo box inside the
        // method.
        const QRect paper(0, 0, page.width(), page.height());
        QRect area = paper;
        if (!onlyImage->isChecked()) {
            QFont title = p.font();
            title.setPointSize(14);
            title.setBold(true);
            p.setFont(title);
            const int titleHeight = p.fontMetrics().height();
            p.drawText(QRect(0, 0, paper.width(), titleHeight), Qt::AlignCenter, QStringLiteral("Image: %1").arg(m_record));
            // Starts from the title font that was just set, so the bold has to be switched off
            // again as well as the size reduced.
            QFont normal = p.font();
            normal.setPointSize(9);
            normal.setBold(false);
            p.setFont(normal);
            const int line = p.fontMetrics().height();
            p.drawText(QRect(0, titleHeight, paper.width(), line), Qt::AlignLeft, m_header);
            const QString stamp = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
            p.drawText(QRect(0, paper.height() - line, paper.width(), line), Qt::AlignLeft, m_footer);
            p.drawText(QRect(0, paper.height() - line, paper.width(), line), Qt::AlignRight, stamp);
            // Five points expressed in printer pixels: at 600 dpi this is 600 * 5 / 72 = 41.
            const int gap = printer.resolution() * 5 / 72;
            // Takes away the title, the header line, the footer line and a gap on either side of
            // the picture. With a height of 6800, a title of 180, lines of 120 and a gap of 41,
            // the area starts at 341 and is 6298 high; it ends at 6639, which is 41 above the
            // footer at 6680.
            area = QRect(0, titleHeight + line + gap, paper.width(), paper.height() - titleHeight - 2 * line - 2 * gap);
        }
        const int choice = sizeChoice[0]->isChecked() ? 0 : sizeChoice[1]->isChecked() ? 1 : 2;
        const QRect target = ImageZoom::printPlacement(choice, m_image.size(), area);
        // Real size draws the picture unscaled from the target's corner, so a large one could run
        // over the header and footer; the clip keeps it inside the area. The other two choices
        // scale the picture into the target rectangle.
        if (choice == 0) {
            p.setClipRect(area);
            p.drawImage(target.topLeft(), m_image);
        } else {
            p.drawImage(target, m_image);
        }
    }

    // Public so that the controls can be reached from outside the dialog; they belong to it as Qt
    // children.
    QComboBox *printers, *paper;
    QRadioButton *portrait, *landscape, *sizeChoice[3];
    QCheckBox *onlyImage;

private:
    QImage m_image;
    QString m_record, m_header, m_footer;
    // Held by reference and written in the destructor, so the options record must outlive the
    // dialog.
    OptionsRecord &m_options;
};
} // namespace

// The dark grey background is painted by Qt through autoFillBackground and shows wherever the
// picture does not cover the panel. Strong focus lets the panel take the keyboard by click or tab;
// keys it does not handle go on to the viewer.
ImagePanel::ImagePanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelImagen"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

// Recomputes the drawing rectangle from the fitting mode, zoom step, picture size and panel size.
// It must be called after any of these changes, as paintEvent only uses the stored result. The
// previous rectangle is not taken into account, so a position reached by dragging is lost.
void ImagePanel::relayout()
{
    shown = ImageZoom::placement(fit, zoom, image.size(), size());
    update();
}

// Shifts the picture only along the directions in which it is larger than the panel. In a panel of
// 800 x 600, a picture of 1000 x 500 moves sideways but not up or down. clampOffset then corrects
// the new corner before it is kept.
void ImagePanel::moveBy(int dx, int dy)
{
    if (shown.width() <= width() && shown.height() <= height())
        return;
    QRect r = shown.translated(shown.width() > width() ? dx : 0, shown.height() > height() ? dy : 0);
    r.moveTopLeft(ImageZoom::clampOffset(r, size()));
    shown = r;
    update();
}

void ImagePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!image.isNull())
        p.drawImage(shown, image);
}

void ImagePanel::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ImagePanel::mousePressEvent(QMouseEvent *event)
{
    // Dragging starts only when some of the picture lies outside the panel; otherwise the cursor
    // stays as it is and mouse moves are ignored.
    if (event->button() == Qt::LeftButton && (shown.width() > width() || shown.height() > height())) {
        m_dragging = true;
        m_dragFrom = event->position().toPoint();
        setCursor(Qt::SizeAllCursor);
    }
}

void ImagePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint now = event->position().toPoint();
    moveBy(now.x() - m_dragFrom.x(), now.y() - m_dragFrom.y());
    // The starting point moves along with the mouse, so each event passes on just the distance
    // since the last one. Keeping the first point would add the whole distance again at every
    // move.
    m_dragFrom = now;
}

void ImagePanel::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    unsetCursor();
}

// Builds the bar, panel and status line, then the actions, then restores the settings, and shows
// the record last because showRecord and updateActions use all of these. mayChange only governs
// loading and deleting a picture.
TFormVerImagenes::TFormVerImagenes(DataSet *ds, const QString &captionPattern, const QString &nameField, bool mayChange,
                                   const QString &headerText, const QString &footerText, OptionsRecord &options, QWidget *parent)
    : QDialog(parent), m_ds(ds), m_pattern(captionPattern), m_nameField(nameField), m_header(headerText), m_footer(footerText),
      m_mayChange(mayChange), m_options(options)
{
    setObjectName(QStringLiteral("TFormVerImagenes"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QToolBar(this);
    layout->addWidget(m_bar);
    panel = new ImagePanel(this);
    layout->addWidget(panel, 1);
    m_status = new QStatusBar(this);
    PanelTamano = new QLabel(m_status);
    PanelFormato = new QLabel(m_status);
    PanelZoom = new QLabel(m_status);
    m_status->addWidget(PanelTamano);
    m_status->addWidget(PanelFormato, 1);
    m_status->addWidget(PanelZoom);
    layout->addWidget(m_status);
    auto make = [this](const char *name, const char *caption, const QKeySequence &key, QStyle::StandardPixmap icon) {
        auto *a = new QAction(Icons::standard(icon), QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        // The action is added to the dialog as well as to the bar, so its shortcut keeps working
        // while full screen hides the bar.
        addAction(a);
        m_bar->addAction(a);
        return a;
    };
    AccPrimero = make("AccPrimero", "Primer registro", {}, QStyle::SP_MediaSkipBackward);
    AccAnterior = make("AccAnterior", "Registro anterior", {}, QStyle::SP_MediaSeekBackward);
    AccSiguiente = make("AccSiguiente", "Registro siguiente", {}, QStyle::SP_MediaSeekForward);
    AccUltimo = make("AccUltimo", "Último registro", {}, QStyle::SP_MediaSkipForward);
    m_bar->addSeparator();
    AccImgAnterior = make("AccImgAnterior", "Imagen anterior", QKeySequence(Qt::Key_PageUp), QStyle::SP_ArrowUp);
    AccImgSiguiente = make("AccImgSiguiente", "Imagen siguiente", QKeySequence(Qt::Key_PageDown), QStyle::SP_ArrowDown);
    m_bar->addSeparator();
    AccTamanoReal = make("AccTamanoReal", "Ver imagen a tamaño real", {}, QStyle::SP_DesktopIcon);
    AccAjustarStretch = make("AccAjustarStretch", "Ajustar imagen a la ventana", {}, QStyle::SP_TitleBarMaxButton);
    AccAjustarAspectRatio = make("AccAjustarAspectRatio", "Ajustar manteniendo las proporciones", {}, QStyle::SP_TitleBarNormalButton);
    for (QAction *a : {AccTamanoReal, AccAjustarStretch, AccAjustarAspectRatio})
        a->setCheckable(true);
    AccAumentarZoom = make("AccAumentarZoom", "Aumentar zoom", QKeySequence(Qt::Key_Plus), QStyle::SP_ArrowRight);
    AccReducirZoom = make("AccReducirZoom", "Reducir zoom", QKeySequence(Qt::Key_Minus), QStyle::SP_ArrowLeft);
    AccEliminarZoom = make("AccEliminarZoom", "Eliminar zoom", {}, QStyle::SP_DialogResetButton);
    m_bar->addSeparator();
    AccCargarImagen = make("AccCargarImagen", "Cargar imagen de disco", QKeySequence(Qt::Key_Insert), QStyle::SP_DialogOpenButton);
    AccBorrarImagen = make("AccBorrarImagen", "Borrar imagen", QKeySequence(Qt::Key_Delete), QStyle::SP_TrashIcon);
    AccSalvarImagen = make("AccSalvarImagen", "Salvar imagen en disco", {}, QStyle::SP_DialogSaveButton);
    AccImprimir = make("AccImprimir", "Imprimir", QKeySequence(QStringLiteral("Ctrl+P")), QStyle::SP_FileDialogListView);
    AccPantallaCompleta = make("AccPantallaCompleta", "Full screen", {}, QStyle::SP_TitleBarMaxButton);
    AccPantallaCompleta->setToolTip(QStringLiteral("View images in full screen"));
    AccSalir = make("AccSalir", "Cerrar la ventana", QKeySequence(Qt::Key_Escape), QStyle::SP_DialogCloseButton);

    // Moves by record, with or without a picture: 0 first, 1 previous, 2 next, 3 last. Rows count
    // from 0 and the ends hold: with 10 rows, next on row 9 stays on row 9. An empty data set is
    // left alone, since the last row would come out as -1.
    const auto move = [this](int how) {
        if (m_ds->isEmpty())
            return;
        const int rows = m_ds->recordCount();
        m_ds->moveTo(how == 0 ? 0 : how == 1 ? std::max(m_ds->recNo() - 1, 0) : how == 2 ? std::min(m_ds->recNo() + 1, rows - 1) : rows - 1);
        showRecord();
    };
    connect(AccPrimero, &QAction::triggered, this, [move] { move(0); });
    connect(AccAnterior, &QAction::triggered, this, [move] { move(1); });
    connect(AccSiguiente, &QAction::triggered, this, [move] { move(2); });
    connect(AccUltimo, &QAction::triggered, this, [move] { move(3); });
    connect(AccImgAnterior, &QAction::triggered, this, [this] { stepToImage(-1); });
    connect(AccImgSiguiente, &QAction::triggered, this, [this] { stepToImage(1); });
    connect(AccTamanoReal, &QAction::triggered, this, [this] { setFit(ImageZoom::RealSize); });
    connect(AccAjustarStretch, &QAction::triggered, this, [this] { setFit(ImageZoom::Stretch); });
    connect(AccAjustarAspectRatio, &QAction::triggered, this, [this] { setFit(ImageZoom::Proportional); });
    connect(AccAumentarZoom, &QAction::triggered, this, &TFormVerImagenes::zoomIn);
    connect(AccReducirZoom, &QAction::triggered, this, &TFormVerImagenes::zoomOut);
    connect(AccEliminarZoom, &QAction::triggered, this, [this] {
        // Step 0 means no zoom, so the picture goes back to the chosen fitting mode.
        panel->zoom = 0;
        panel->relayout();
        updateActions();
    });
    connect(AccCargarImagen, &QAction::triggered, this, [this] {
        // The question is asked only when a picture would be replaced; a record without one goes
        // straight to the file dialog.
        if (!m_ds->value(QStringLiteral("Imagen")).toByteArray().isEmpty()
            && !Messages::Preguntar(AccCargarImagen->text(), QStringLiteral("Do you want to load a new image from disk into current record?")))
            return;
        QString folder = m_options.value(QStringLiteral("dirImagenes")).toString();
        if (folder.isEmpty() || !QFileInfo::exists(folder))
            folder = QDir::homePath();
        const QString path = chooseFile(this, QStringLiteral("Select an image"), folder, DocumentImage::fileFilter(), false);
        if (!path.isEmpty() && QFileInfo::exists(path))
            loadPicture(path);
    });
    connect(AccBorrarImagen, &QAction::triggered, this, [this] {
        if (Messages::Preguntar(AccBorrarImagen->text(), QStringLiteral("Do you want to delete the image from current record?")))
            deletePicture();
    });
    connect(AccSalvarImagen, &QAction::triggered, this, [this] {
        QString folder = m_options.value(QStringLiteral("dirImagenes")).toString();
        if (folder.isEmpty() || !QFileInfo::exists(folder))
            folder = QDir::homePath();
        QString path = chooseFile(this, QStringLiteral("Salvar imagen en disco"), folder, QStringLiteral("JPEG images (*.jpg *.jpeg)"), true);
        if (path.isEmpty())
            return;
        // A name typed without an extension, such as foto, becomes foto.jpg. The format is given
        // explicitly when saving, so the content is JPEG even if another extension was typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".jpg");
        // Writes the decoded picture anew at quality 90, not the bytes held in the record. The
        // folder is remembered only after a successful save, cut to 255 characters.
        if (!panel->image.save(path, "JPEG", 90))
            Messages::Avisar(AccSalvarImagen->text(), QStringLiteral("The image could not be saved in \"%1\"").arg(path), Messages::Error);
        else
            m_options.setValue(QStringLiteral("dirImagenes"), QFileInfo(path).absolutePath().left(255));
    });
    connect(AccImprimir, &QAction::triggered, this, [this] {
        TFormVerImagenesPrintDlg dialog(panel->image, m_ds->value(m_nameField).toString(), m_header, m_footer, m_options, this);
        dialog.exec();
    });
    connect(AccPantallaCompleta, &QAction::triggered, this, &TFormVerImagenes::toggleFullScreen);
    connect(AccSalir, &QAction::triggered, this, &QDialog::reject);

    // Settings: bounds and state when remembered, else 80% of the monitor; the fitting mode when remembered.
    const QRect monitor = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The position has its own preference, separate from the one for the fitting mode and full
    // screen. A stored width of 0 or less counts as no position at all.
    if (options.flag(VValid) && options.value(QStringLiteral("chbPosicionVentanas")).toBool() && options.int32(VWidth) > 0) {
        setGeometry(options.int32(VLeft), options.int32(VTop), options.int32(VWidth), options.int32(VHeight));
        if (options.byte(VState) == 2)
            setWindowState(Qt::WindowMaximized);
    } else {
        // On a monitor area of 1920 x 1080 this gives a window of 1536 x 864, centred.
        const QSize size(monitor.width() * 8 / 10, monitor.height() * 8 / 10);
        setGeometry(QRect(monitor.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    const bool remember = options.flag(VValid) && options.value(QStringLiteral("chbParamVentanas")).toBool();
    panel->fit = remember ? ImageZoom::Fit(std::clamp(options.byte(VFit), 0, 2)) : ImageZoom::RealSize;
    // Queued so that it runs from the event loop once the constructor is done. By then the normal
    // bounds and state are set, and toggleFullScreen can note them for the way back.
    if (remember && options.flag(VFull))
        QMetaObject::invokeMethod(this, &TFormVerImagenes::toggleFullScreen, Qt::QueuedConnection);
    showRecord();
}

TFormVerImagenes::~TFormVerImagenes() = default;

// Opens the viewer for a list window. A missing window, a missing data set or one without an
// Imagen field ends in the same warning.
void TFormVerImagenes::abrir(tFormMdi *window, OptionsRecord &options)
{
    DataSet *ds = window ? window->dataSet() : nullptr;
    if (!ds || !ds->hasField(QStringLiteral("Imagen"))) {
        Messages::Avisar(QString(), QStringLiteral("Current database does not contain an image field"), Messages::Warning);
        return;
    }
    TFormModuloDatos *data = window->dataModule();
    // A local database may be changed freely; on a server the user needs the Modificar right.
    const bool mayChange = !data->isServer() || (data->derechosUsuario(data->serverUser()) & Derechos::Modificar);
    const GridExport::ReportTexts texts = GridExport::reportTextsOf(options);
    const QString &header = texts.header, &footer = texts.footer;
    const QString nameField = window->functionCode() == 16 ? QStringLiteral("sNumero") : QStringLiteral("sNombre");
    // The %1 stays in the pattern on purpose: showRecord puts the name of each record there.
    TFormVerImagenes viewer(ds, QStringLiteral("[") + Schema::pluralName(window->functionCode()) + QStringLiteral(": %1]"), nameField,
                            mayChange, header, footer, options, window->window());
    viewer.exec();
}

// Reads the current record afresh and is called after every move or change. The fitting mode and
// zoom step are left alone, so they carry over from one record to the next. Without a current row
// the name is empty and the size reads 0 bytes.
void TFormVerImagenes::showRecord()
{
    const bool rows = m_ds->isOpen() && m_ds->recNo() >= 0;
    const QByteArray bytes = rows ? m_ds->value(QStringLiteral("Imagen")).toByteArray() : QByteArray();
    panel->image = DocumentImage::decode(bytes);
    panel->relayout();
    setWindowTitle(QStringLiteral("Image Viewer: %1").arg(m_pattern.arg(rows ? m_ds->value(m_nameField).toString() : QString())));
    PanelTamano->setText(QStringLiteral("%1 bytes").arg(bytes.size()));
    // Pictures of up to 8 bits per pixel are labelled 256 and deeper ones 16M, as in "640 x 480
    // 16M".
    PanelFormato->setText(panel->image.isNull() ? QString()
                                                : QStringLiteral("%1 x %2 %3")
                                                      .arg(panel->image.width())
                                                      .arg(panel->image.height())
                                                      .arg(panel->image.depth() <= 8 ? QStringLiteral(" 256") : QStringLiteral(" 16M")));
    updateActions();
}

// Has to follow each change of record, picture, fitting mode or zoom. The checkable actions toggle
// themselves when clicked, so their marks are set again from the panel's mode, which leaves
// exactly the active one checked.
void TFormVerImagenes::updateActions()
{
    const bool rows = m_ds->isOpen() && m_ds->recordCount() > 0;
    const bool image = !panel->image.isNull();
    // Tests only whether there are rows in that direction, not whether one holds a picture;
    // stepToImage finds that out and reports it.
    AccImgAnterior->setEnabled(rows && m_ds->recNo() > 0);
    AccImgSiguiente->setEnabled(rows && m_ds->recNo() < m_ds->recordCount() - 1);
    for (QAction *a : {AccAumentarZoom, AccReducirZoom, AccEliminarZoom, AccSalvarImagen, AccImprimir})
        a->setEnabled(image);
    AccBorrarImagen->setEnabled(image && m_mayChange);
    AccCargarImagen->setEnabled(rows && m_mayChange);
    AccTamanoReal->setChecked(panel->fit == ImageZoom::RealSize);
    AccAjustarStretch->setChecked(panel->fit == ImageZoom::Stretch);
    AccAjustarAspectRatio->setChecked(panel->fit == ImageZoom::Proportional);
    PanelZoom->setText(panel->zoom > 0 ? QStringLiteral("%1 %").arg(ImageZoom::stepPercent(panel->zoom)) : QString());
}

// Looks for the nearest row with a picture in the given direction, -1 or 1. From row 3 going
// forward, with rows 4 and 5 null and a picture in row 6, it lands on 6. If the search runs off
// either end, the data set stays on the starting row and the result is false.
bool TFormVerImagenes::stepToImage(int direction)
{
    if (m_ds->isEmpty())
        return false;
    BusyCursor::Scope busy;
    // The list's scroll handler is set aside during the move and put back before the record is
    // shown.
    const DataSet::Hook scroll = m_ds->afterScroll;
    m_ds->afterScroll = nullptr;
    const int start = m_ds->recNo();
    int row = start + direction;
    // valueAt reads other rows without moving the data set, so the search itself does not change
    // the current record.
    while (row >= 0 && row < m_ds->recordCount() && m_ds->valueAt(row, QStringLiteral("Imagen")).isNull())
        row += direction;
    const bool found = row >= 0 && row < m_ds->recordCount();
    m_ds->moveTo(found ? row : start);
    m_ds->afterScroll = scroll;
    showRecord();
    if (!found) {
        // Must come after showRecord, which fills the same label with the picture's format.
        PanelFormato->setText(direction < 0 ? QStringLiteral("There are no previous records with images")
                                            : QStringLiteral("There are no subsequent records with images"));
        QApplication::beep();
    }
    return found;
}

// Choosing a fitting mode also drops the zoom, because a zoom step would otherwise go on deciding
// the size.
void TFormVerImagenes::setFit(ImageZoom::Fit fit)
{
    panel->fit = fit;
    panel->zoom = 0;
    panel->relayout();
    updateActions();
}

void TFormVerImagenes::zoomIn()
{
    // The scale is taken from the rectangle now on the panel, so it has to be worked out before
    // relayout replaces that rectangle. The fitting mode is kept and returns when the zoom is
    // removed.
    panel->zoom = ImageZoom::zoomIn(panel->zoom, ImageZoom::currentScale(panel->fit, panel->shown, panel->image.size()));
    panel->relayout();
    updateActions();
}

void TFormVerImagenes::zoomOut()
{
    panel->zoom = ImageZoom::zoomOut(panel->zoom, ImageZoom::currentScale(panel->fit, panel->shown, panel->image.size()));
    panel->relayout();
    updateActions();
}

// Writes the picture to the current record, or clears it when the bytes are empty. Errors are
// reported here and returned as false, so callers need only decide whether to show the record
// again.
bool TFormVerImagenes::storePicture(const QByteArray &jpeg)
{
    // No picture is stored as a null value and not as empty bytes, which is what stepToImage looks
    // for when it skips rows.
    const QVariant value = jpeg.isEmpty() ? QVariant() : QVariant(jpeg);
    try {
        if (m_ds->isLive()) {
            m_ds->edit();
            m_ds->setValue(QStringLiteral("Imagen"), value);
            m_ds->post();
        } else {
            // A list query is read-only: the picture goes into its table, and the list reads the row again.
            Query table(m_ds->engine(), QStringLiteral("QryImagen"));
            table.sql = {QStringLiteral("select * from ") + m_ds->updateTable()};
            table.requestLive = true;
            table.open();
            if (!table.locate(QStringLiteral("Id"), m_ds->value(QStringLiteral("Id"))))
                throw std::runtime_error("The record you are trying to access has been deleted");
            table.edit();
            table.setValue(QStringLiteral("Imagen"), value);
            table.post();
            m_ds->refresh();
        }
        return true;
    } catch (const std::exception &e) {
        // Only the live branch puts m_ds itself into edit state. If setting or posting the value
        // failed there, the edit is dropped so that the list is not left half changed.
        if (m_ds->state() == DataSet::Edit)
            m_ds->cancel();
        tExcepcion::instance().report(e, jpeg.isEmpty() ? AccBorrarImagen->text() : AccCargarImagen->text());
        return false;
    }
}

// Empty bytes mean the file could not be used, and the reason is in error. After storing,
// showRecord displays what the record now holds, not the file.
void TFormVerImagenes::loadPicture(const QString &path)
{
    QString error;
    const QByteArray bytes = DocumentImage::storedBytes(path, &error);
    if (bytes.isEmpty()) {
        tExcepcion::instance().report(std::runtime_error(error.toStdString()), AccCargarImagen->text());
        return;
    }
    m_options.setValue(QStringLiteral("dirImagenes"), QFileInfo(path).absolutePath().left(255));
    if (storePicture(bytes))
        showRecord();
}

// Passing no bytes makes storePicture clear the field; showRecord then updates the size, the
// format and the actions that need a picture.
void TFormVerImagenes::deletePicture()
{
    panel->image = QImage();
    if (storePicture({}))
        showRecord();
}

void TFormVerImagenes::toggleFullScreen()
{
    const bool entering = !(windowState() & Qt::WindowFullScreen);
    if (entering) {
        m_stateBeforeFull = windowState();
        // Bounds and state are noted before anything changes, because both the return to normal
        // and done need them. For a maximised window normalGeometry gives the size it would have
        // when restored.
        m_normalBounds = isMaximized() ? normalGeometry() : geometry();
        m_bar->hide();
        m_status->hide();
        setWindowState(Qt::WindowFullScreen);
    } else {
        m_bar->show();
        m_status->show();
        setWindowState(m_stateBeforeFull);
        // A window that was maximised gets its size from that state; setting bounds as well would
        // work against it.
        if (!(m_stateBeforeFull & Qt::WindowMaximized))
            setGeometry(m_normalBounds);
    }
    AccPantallaCompleta->setText(entering ? QStringLiteral("Normal screen") : QStringLiteral("Full screen"));
    AccPantallaCompleta->setToolTip(entering ? QStringLiteral("View images in normal screen") : QStringLiteral("View images in full screen"));
}

void TFormVerImagenes::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys move a picture larger than the panel by a quarter of the panel.
    switch (event->key()) {
    // The picture moves opposite to the key, so that Left brings the hidden left part into view.
    // In a panel 800 wide each press moves it 200 pixels, and moveBy stops at the edges.
    case Qt::Key_Left: panel->moveBy(panel->width() / 4, 0); return;
    case Qt::Key_Right: panel->moveBy(-panel->width() / 4, 0); return;
    case Qt::Key_Up: panel->moveBy(0, panel->height() / 4); return;
    case Qt::Key_Down: panel->moveBy(0, -panel->height() / 4); return;
    default: QDialog::keyPressEvent(event);
    }
}

void TFormVerImagenes::wheelEvent(QWheelEvent *event)
{
    if (panel->image.isNull())
        return;
    // Each wheel event makes one zoom step, whatever the size of its delta. Purely sideways
    // scrolling has a y of 0 and does nothing.
    if (event->angleDelta().y() > 0)
        zoomIn();
    else if (event->angleDelta().y() < 0)
        zoomOut();
}

// Stores the window settings on the way out, before the base class hides the window. Closing by
// button, by Escape or by the window frame all passes through here.
void TFormVerImagenes::done(int result)
{
    const bool full = windowState() & Qt::WindowFullScreen;
    // In full screen the current geometry is the whole monitor, so the bounds noted on entering
    // are stored. The next viewer then opens at its normal size and goes to full screen from
    // there.
    const QRect bounds = full ? m_normalBounds : (isMaximized() ? normalGeometry() : geometry());
    m_options.setFlag(VValid, true);
    // 2 stands for maximised, the value the constructor tests for; anything else is stored as 0.
    // Full screen is kept apart in VFull.
    m_options.setByte(VState, (full ? m_stateBeforeFull : windowState()) & Qt::WindowMaximized ? 2 : 0);
    m_options.setInt32(VLeft, bounds.left());
    m_options.setInt32(VTop, bounds.top());
    m_options.setInt32(VWidth, bounds.width());
    m_options.setInt32(VHeight, bounds.height());
    m_options.setByte(VFit, panel->fit);
    m_options.setFlag(VFull, full);
    QDialog::done(result);
}
