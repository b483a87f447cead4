#pragma once

#include "ui/Idioma.h"

#include "formats/OptionsRecord.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TFormModuloDatos;

// The options dialog: every control is named after the option it edits.
class TFormOpciones : public QDialog
{
    Q_OBJECT

public:
    TFormOpciones(OptionsRecord &options, const QString &optionsPath, TFormModuloDatos *data, bool multiUser,
                  QWidget *parent = nullptr);

    // Password windows of the protection work: a new password (false = cancelled) and the request.
    std::function<bool(QString &password)> newPasswordDialog;
    std::function<bool(const QString &title, const QByteArray &token)> askPassword;

    template <class T> T *control(const QString &name) const { return qobject_cast<T *>(m_controls.value(name)); }
    QCheckBox *check(const QString &name) const;
    QTabWidget *Paginas;
    QComboBox *cbIdioma = nullptr;
    QString languageSettings = Idioma::settingsFile();   // where the chosen language is kept
    QTabWidget *PaginasVentanas;
    QTabWidget *PaginasApariencia;
    QPushButton *BtnAceptar, *BtnCancelar, *BtnDefecto, *BtnPassword, *BtnEliminarPassword, *BtnAparienciaDefecto,
        *BtnFuentesDefecto, *BtnColoresDefecto, *BtnPropagarFuente, *BtnBuscarDirBackup, *BtnLimpiarPais;
    QWidget *gbPassword;
    QWidget *gbEncriptar;
    QWidget *gbBackup;

    void fillControls();        // record -> controls
    void takeControls();        // controls -> record
    void updateEnabled();
    QString currentPageName() const;
    void selectPage(const QString &name);
    static int helpContextOf(const QString &page);

    static int daysValue(const QString &text);    // 7 when empty or not a number, 1 when below 1

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void wrapLongCaptions();
    QWidget *page(const QString &name);
    QCheckBox *addCheck(QWidget *page, const char *name, const QString &caption);
    QLineEdit *addEdit(QWidget *page, const char *name, const QString &caption, int maxLength = 255, QWidget *beside = nullptr);
    QPushButton *addFont(QWidget *page, const char *name, const QString &caption, bool printer = false, bool effects = true);
    QPushButton *addColor(QWidget *page, const char *name, const QString &caption);
    QComboBox *addLookup(QWidget *page, const char *name, const QString &caption, const QString &table, const QString &field);
    void setFontBox(QPushButton *box, const OptionsRecord::FontRecord &f);
    void setColorBox(QPushButton *box, const QColor &c);
    void onPageChanged();
    void removePassword();
    void filterContacts(QComboBox *entity, std::initializer_list<QComboBox *> contacts);

    OptionsRecord &m_options;
    QString m_optionsPath;
    TFormModuloDatos *m_data;
    bool m_multiUser;
    QByteArray m_saved;                   // the record as it was when the dialog opened
    QHash<QString, QWidget *> m_controls;
    QHash<QPushButton *, OptionsRecord::FontRecord> m_fonts;
    QHash<QPushButton *, QColor> m_colors;
    bool m_filling = false;
    bool m_securityGuard = false;         // the security option was on when the dialog opened
    bool m_securityOpened = false;
    QString m_previousPage;
};
