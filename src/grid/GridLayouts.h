#pragma once

#include "grid/GridViewState.h"

#include <QString>

class Engine;

// The layouts of each user's grids, kept in BdConfig: "Defecto" (as designed),
// "Ultima" (as at the last close) and the user's named configurations.
class GridLayouts
{
public:
    GridLayouts(Engine &engine, int user, const QString &form) : m_engine(engine), m_user(user), m_form(form) {}

    bool readOnly = false;   // a user who may not write BdConfig: saves do nothing

    void saveDefaults(const GridViewState &view, bool forced);
    // The first show: "Ultima" when it fits the view, else "Defecto"; a broken layout falls back with the message.
    void restoreAtFirstShow(GridViewState &view, bool keepParameters);
    void saveLast(const GridViewState &view);
    bool restoreDefault(GridViewState &view, QString *error);
    qint64 saveNamed(const GridViewState &view, const QString &name, const QString &notes);
    bool restoreNamed(GridViewState &view, qint64 id, QString *error);
    static void clearAutomatic(Engine &engine, int user, bool connected);

    // A window's toolbar: one section "<window>.<toolbar>.Bar0" with its caption and the commands the user hid.
    void saveToolbar(const QString &toolbar, const QString &caption, const QStringList &hidden);
    QStringList hiddenOfToolbar(const QString &toolbar);

private:
    struct Row
    {
        qint64 id = -1;
        int numCampos = 0;
        QByteArray blob;
    };
    Row find(const QString &component, bool named, const QString &name);
    void write(const QString &component, bool named, const QString &name, int numCampos, const QByteArray &blob, const Row &row);

    Engine &m_engine;
    int m_user;
    QString m_form;
};
