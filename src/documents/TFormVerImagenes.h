#pragma once

#include "documents/ImageZoom.h"

#include <QDialog>
#include <QImage>

class DataSet;
class Engine;
class OptionsRecord;
class QAction;
class QLabel;
class QToolBar;
class QStatusBar;

// The picture of a record, with zoom and fitting: the panel that draws it and lets it be dragged.
class ImagePanel : public QWidget
{
    Q_OBJECT
public:
    explicit ImagePanel(QWidget *parent = nullptr);
    QImage image;
    ImageZoom::Fit fit = ImageZoom::RealSize;
    int zoom = 0;
    QRect shown;                     // where the picture is drawn
    void relayout();
    void moveBy(int dx, int dy);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_dragFrom;
    bool m_dragging = false;
};

// The image viewer over the records of a list: one picture at a time.
class TFormVerImagenes : public QDialog
{
    Q_OBJECT

public:
    TFormVerImagenes(DataSet *ds, const QString &captionPattern, const QString &nameField, bool mayChange,
                     const QString &headerText, const QString &footerText, OptionsRecord &options, QWidget *parent = nullptr);
    ~TFormVerImagenes() override;

    ImagePanel *panel;
    QAction *AccImgAnterior, *AccImgSiguiente, *AccTamanoReal, *AccAjustarStretch, *AccAjustarAspectRatio, *AccAumentarZoom,
        *AccReducirZoom, *AccEliminarZoom, *AccCargarImagen, *AccBorrarImagen, *AccSalvarImagen, *AccImprimir,
        *AccPantallaCompleta, *AccSalir, *AccPrimero, *AccAnterior, *AccSiguiente, *AccUltimo;
    QLabel *PanelTamano, *PanelFormato, *PanelZoom;

    void showRecord();
    bool stepToImage(int direction);              // previous (-1) or next (+1) record with a picture
    void setFit(ImageZoom::Fit fit);
    void zoomIn();
    void zoomOut();
    bool storePicture(const QByteArray &jpeg);     // into the record (and the table under a list query)
    void loadPicture(const QString &path);
    void deletePicture();
    void toggleFullScreen();

    // "Ver imágenes" on a list window: the viewer over its records, or the message that it has no pictures.
    static void abrir(class tFormMdi *window, OptionsRecord &options);

    // The viewer's file dialogs; replaceable for tests.
    static std::function<QString(QWidget *, const QString &title, const QString &folder, const QString &filter, bool save)> chooseFile;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void done(int result) override;

private:
    void updateActions();
    DataSet *m_ds;
    QString m_pattern, m_nameField, m_header, m_footer;
    bool m_mayChange;
    OptionsRecord &m_options;
    QToolBar *m_bar;
    QStatusBar *m_status;
    QRect m_normalBounds;
    Qt::WindowStates m_stateBeforeFull;
};
