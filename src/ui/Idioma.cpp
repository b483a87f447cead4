#include "ui/Idioma.h"

#include "base/FileSafety.h"
#include "base/Messages.h"
#include "base/ProgramDir.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QWidget>

namespace Idioma {
namespace {

const char *const Connection = "vek_idioma";

QSqlDatabase open(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::contains(QLatin1String(Connection)) ? QSqlDatabase::database(QLatin1String(Connection), false)
                                                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(Connection));
    if (db.databaseName() != path) {
        db.close();
        db.setDatabaseName(path);
    }
    if (!db.isOpen())
        db.open();
    return db;
}

bool translating = false;

// Windows of one class that stand for several members go by their own names (TFormEditarGrupoDoc …).
QString formName(const QObject *form)
{
    const QString own = form->objectName();
    return own.startsWith(QLatin1String("TForm")) ? own : QString::fromLatin1(form->metaObject()->className());
}

bool apply(QObject *target, const QString &property, const QString &text)
{
    const bool caption = property == QLatin1String("Caption") || property == QLatin1String("Titulo");
    const bool hint = property == QLatin1String("Hint");
    if (auto *a = qobject_cast<QAction *>(target)) {
        if (caption)
            a->setText(text);
        else if (hint)
            a->setToolTip(text.section(QLatin1Char('|'), -1));
        return caption || hint;
    }
    if (auto *m = qobject_cast<QMenu *>(target)) {
        if (caption)
            m->setTitle(text);
        return caption;
    }
    if (auto *c = qobject_cast<QComboBox *>(target)) {
        if (property == QLatin1String("Items")) {
            const int current = c->currentIndex();
            c->clear();
            c->addItems(text.split(QLatin1Char('\n')));
            c->setCurrentIndex(current);
            return true;
        }
    }
    auto *w = qobject_cast<QWidget *>(target);
    if (!w)
        return false;
    // A page of a tab control (or the inside of a scrolled page): its caption is the tab's text.
    QWidget *page = w;
    if (auto *scroll = qobject_cast<QScrollArea *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        page = scroll;
    if (caption && page->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget()); tabs && tabs->indexOf(page) >= 0) {
            tabs->setTabText(tabs->indexOf(page), text);
            return true;
        }
    if (hint) {
        w->setToolTip(text.section(QLatin1Char('|'), -1));
        return true;
    }
    if (!caption)
        return false;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(text);
    else
        w->setWindowTitle(text);
    return true;
}

} // namespace

QString translationFile()
{
    return ProgramDir::fileBesideProgram(QStringLiteral("_eng.dat"));
}

bool ensureTranslationFile(const QString &path)
{
    QFile source(QStringLiteral(":/translations/eng.tsv"));
    if (!source.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path);
    const QByteArray table = source.readAll();
    const QString version = QString::fromLatin1(QCryptographicHash::hash(table, QCryptographicHash::Sha1).toHex());
    // A file made from this program's table is kept; one from another version is made again, so new
    // windows speak the language too.
    if (QFileInfo::exists(path)) {
        QSqlQuery q(open(path));
        if (q.exec(QStringLiteral("select sValor from BdIdiomaInfo where sClave = 'tabla'")) && q.next() && q.value(0).toString() == version)
            return true;
    }
    const QString staged = path + QStringLiteral(".part");
    QFile::remove(staged);
    bool written = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vek_idioma_build"));
        db.setDatabaseName(staged);
        if (db.open()) {
            QSqlQuery q(db);
            written = q.exec(QStringLiteral("create table BdIdioma (sForm varchar(50), sControl varchar(50), sCampo varchar(20), sTraduccion text)"))
                      && q.exec(QStringLiteral("create table BdIdiomaInfo (sClave varchar(20), sValor text)")) && db.transaction();
            if (written) {
                q.prepare(QStringLiteral("insert into BdIdioma (sForm, sControl, sCampo, sTraduccion) values (?, ?, ?, ?)"));
                bool header = true;
                for (const QByteArray &line : table.split('\n')) {
                    if (header || line.trimmed().isEmpty()) {
                        header = false;
                        continue;
                    }
                    const QList<QByteArray> cols = line.split('\t');
                    if (cols.size() != 4)
                        continue;
                    for (int i = 0; i < 4; ++i)
                        q.bindValue(i, QString::fromUtf8(cols.at(i)).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
                    q.exec();
                }
                q.prepare(QStringLiteral("insert into BdIdiomaInfo (sClave, sValor) values ('tabla', ?)"));
                q.bindValue(0, version);
                written = q.exec() && db.commit();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("vek_idioma_build"));
    if (!written) {
        QFile::remove(staged);
        return QFileInfo::exists(path);
    }
    // The old file goes only when the new one is whole.
    if (QSqlDatabase::contains(QLatin1String(Connection)))
        QSqlDatabase::database(QLatin1String(Connection), false).close();
    if (FileSafety::renameOver(staged, path))
        return true;
    QFile::remove(staged);
    return QFileInfo::exists(path);
}

int Leer_Idioma(QObject *form, const QString &path)
{
    if (!form)
        return 0;
    QSqlDatabase db = open(path);
    if (!db.isOpen() || !QFileInfo::exists(path)) {
        Messages::Avisar(QStringLiteral("Error"),
                         QStringLiteral("Error %1.Leer_Idioma: base de datos de idioma cerrada").arg(form->objectName()), Messages::Warning);
        return 0;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select sControl, sCampo, sTraduccion from BdIdioma where sForm = ?"));
    q.addBindValue(formName(form));
    if (!q.exec())
        return 0;
    int replaced = 0;
    while (q.next()) {
        const QString control = q.value(0).toString();
        const QString property = q.value(1).toString();
        if (q.value(2).isNull()) {
            Messages::Avisar(QString(), QStringLiteral("Campo %1.%2 no traducido").arg(control, property), Messages::Warning);
            continue;
        }
        const QString text = q.value(2).toString();
        QObject *target = control.isEmpty() ? nullptr : form->findChild<QObject *>(control);
        if (!target) {
            if (property == QLatin1String("FormCaption"))
                if (auto *w = qobject_cast<QWidget *>(form)) {
                    w->setWindowTitle(text);
                    ++replaced;
                }
            continue;
        }
        if (apply(target, property, text))
            ++replaced;
    }
    return replaced;
}

QString text(const QString &key, const QString &spanish)
{
    if (!translating)
        return spanish;
    static QHash<QString, QString> cache;
    static bool read = false;
    if (!read) {
        read = true;
        QSqlQuery q(open(translationFile()));
        if (q.exec(QStringLiteral("select sControl, sTraduccion from BdIdioma where sForm = 'Textos'")))
            while (q.next())
                cache.insert(q.value(0).toString(), q.value(1).toString());
    }
    return cache.value(key, spanish);
}

QHash<QString, QString> fieldLabels(const QString &path)
{
    QHash<QString, QString> out;
    if (!QFileInfo::exists(path))
        return out;
    QSqlQuery q(open(path));
    if (q.exec(QStringLiteral("select sControl, sTraduccion from BdIdioma where sForm = 'Campos' and sCampo = 'Label'")))
        while (q.next())
            out.insert(q.value(0).toString().toLower(), q.value(1).toString());
    return out;
}

void setActive(bool on)
{
    translating = on;
}

bool active()
{
    return translating;
}

void traducir(QObject *form)
{
    if (translating && form && !form->property("vekTranslated").toBool()) {
        form->setProperty("vekTranslated", true);
        Leer_Idioma(form);
    }
}

} // namespace Idioma
