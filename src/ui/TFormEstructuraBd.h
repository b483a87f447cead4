#pragma once

#include "datastore/StructureUpgrade.h"

#include <QDialog>

class QLabel;
class QProgressBar;

// The window of the structure upgrade: stays on top, cannot be closed by the
// user while the upgrade runs, shows the hourglass.
class TFormEstructuraBd : public QDialog, public UpgradeProgress
{
    Q_OBJECT

public:
    explicit TFormEstructuraBd(QWidget *parent = nullptr);

    void start(const QString &caption, const QString &info, int maximum) override;
    void advance() override;
    void setPosition(int position) override;
    void holdFull() override;
    void finish() override;

    bool busy() const { return m_busy; }
    QProgressBar *BarraProgreso;
    QLabel *LblInfo;

    int holdMs = 2000;   // the full bar stays this long

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr int MinimumWidth = 420;
    bool m_busy = false;
    bool m_cursorSet = false;
};
