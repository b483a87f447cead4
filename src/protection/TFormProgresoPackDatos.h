#pragma once

#include "formats/Container.h"

#include <QDialog>

class QLabel;
class QProgressBar;

// The window shown while the data files are packed at close or unpacked at start.
// It has no cancel: a half-packed container is never left in place either way.
class TFormProgresoPackDatos : public QDialog
{
    Q_OBJECT

public:
    TFormProgresoPackDatos(const QString &caption, const QString &text, QWidget *parent = nullptr);

    QLabel *LblInfo;
    QProgressBar *ProgressBar;

    void setProgress(int position, int maximum);

    // The start and close procedures of the container with this window following them; the
    // window opens when the work begins (after the questions) and closes when it ends.
    static bool unpackAtStart(const QString &dataDir, bool optionOn, bool firstRun, bool passwordAsked,
                              Container::Callbacks cb);
    static bool packAtClose(const QString &dataDir, const QByteArray &token, Container::Callbacks cb,
                            const std::function<void()> &closeSession = {});

    // Tests watch the windows the procedures open.
    static std::function<void(TFormProgresoPackDatos &)> onShown;
};
