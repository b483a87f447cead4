/*
 * Puts the fonts, colours and list lengths from the options onto a window that already has its
 * widgets. AplicarAspecto reads the settings once, sets the general font on the window, then walks
 * its descendants and gives item views, text boxes and combos their own look by kind and by
 * whether they sit on the information panel. Only widgets that exist at the time of the call are
 * reached, so it has to run after the window is built.
 */
#include "ui/Aspecto.h"

#include "datastore/DataSet.h"
#include "ui/DataControls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

namespace Aspecto {

QFont font(const OptionsRecord::FontRecord &f)
{
    // A size of zero or less falls back to 8 points, because a font needs a positive point size.
    QFont q(f.name, f.size > 0 ? f.size : 8);
    // The style is a set of bits: 5 is 1 + 4, so bold and underlined.
    q.setBold(f.style & 1);
    q.setItalic(f.style & 2);
    q.setUnderline(f.style & 4);
    q.setStrikeOut(f.style & 8);
    return q;
}

namespace {
bool onInfoPanel(const QWidget *w)
{
    // The walk starts at the widget itself, so the panel counts as being on it.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->objectName() == QLatin1String("PanelInfo"))
            return true;
    return false;
}

void colourBase(QWidget *w, const QColor &c, const QFont &f)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setFont(f);
}
} // namespace

void AplicarAspecto(QWidget *window, const OptionsRecord &options)
{
    if (!window)
        return;
    const QFont general = font(options.font(3562));
    const QFont editing = font(options.font(3910));
    const QFont header = font(options.font(3678));
    const QFont grid = font(options.font(3794));
    const QFont info = font(options.font(4026));
    const QColor gridColour = options.value(QStringLiteral("edColorGrids")).value<QColor>();
    const QColor infoColour = options.value(QStringLiteral("edColorControlesInfo")).value<QColor>();
    const int screenWidth = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size().width() : 1024;
    // The limits are strict: a width of 1024 gives 20 rows, 1025 gives 25 and 800 gives 15.
    const int listRows = screenWidth > 1024 ? 25 : screenWidth > 800 ? 20 : 15;
    window->setFont(general);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            if (qobject_cast<QComboBox *>(w->parentWidget()))
                continue;   // a drop-down's own list follows its box
            colourBase(view, onInfoPanel(view) ? infoColour : gridColour, onInfoPanel(view) ? info : grid);
            for (QHeaderView *h : view->findChildren<QHeaderView *>())
                h->setFont(header);
        } else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) {
            if (qobject_cast<QComboBox *>(w->parentWidget()))
                continue;
            if (onInfoPanel(w))
                colourBase(w, infoColour, info);
            else
                w->setFont(editing);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            combo->setFont(editing);
            combo->setMaxVisibleItems(listRows);
            if (auto *lookup = qobject_cast<LookupBox *>(w)) {
                // A box that could create entries may be held to the listed values; typing may filter the list.
                if (lookup->notInList && options.int32(8460) == 2)
                    lookup->setEditable(false);
                // Tested after the lock above, since a box that has just become non-editable no
                // longer has a completer.
                if (lookup->isEditable() && lookup->completer() && options.int32(8464) == 1) {
                    lookup->completer()->setCompletionMode(QCompleter::PopupCompletion);
                    lookup->completer()->setFilterMode(Qt::MatchContains);
                }
            }
        }
    }
    // The record counter: bold when important text is highlighted.
    if (auto *counter = window->findChild<QLabel *>(QStringLiteral("PanelNumReg"))) {
        QFont f = general;
        f.setBold(options.flag(700));
        counter->setFont(f);
    }
}

} // namespace Aspecto
