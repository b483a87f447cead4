#pragma once

#include <QObject>
#include <QString>

// Places the program's dialogs as they open: where and as large as they were when they last closed,
// fitted to the screen; remembered in the positions file under "Dialogs/<name>". The list windows keep
// their own places.
class DialogPlacement : public QObject
{
    Q_OBJECT

public:
    static void install(const QString &positionsFile);
    // A dialog with this property set true is left where and as large as its code makes it.
    static constexpr const char *SizedByContent = "vekSizedByContent";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DialogPlacement(const QString &positionsFile, QObject *parent);
    QString m_file;
};
