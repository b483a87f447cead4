/*
 * Walks a document from one misspelt word to the next so the user can settle each in turn, and
 * edits the checker's settings. findNext() searches from m_from and leaves the hit selected in
 * m_word; the button methods act on that selection and then call advance(), which closes the
 * dialog as accepted once nothing more is found. A null m_word means there is no current word.
 * check() calls findNext() before exec(), so a text without mistakes goes straight to the closing
 * message.
 */
#include "editors/SpellCheckDialog.h"

#include "base/Messages.h"
#include "richtext/SpellChecker.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
const QString kSpelling = QStringLiteral("Spelling");

// Falls back to the bare code where QLocale knows no native language name, and puts the code
// between the brackets where it knows no native territory name.
QString languageName(const QString &code)
{
    const QLocale locale(code);
    const QString name = locale.nativeLanguageName();
    return name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(name, locale.nativeTerritoryName().isEmpty() ? code : locale.nativeTerritoryName());
}
} // namespace

SpellCheckDialog::SpellCheckDialog(SpellChecker *checker, QTextDocument *doc, std::function<void(const QTextCursor &)> show,
                                   QWidget *parent)
    : QDialog(parent), m_checker(checker), m_doc(doc), m_show(std::move(show))
{
    setObjectName(QStringLiteral("SpellCheckDialog"));
    setWindowTitle(QStringLiteral("Spell check"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Not in dictionary:"), this), 0, 0);
    Palabra = new QLabel(this);
    QFont bold = Palabra->font();
    bold.setBold(true);
    Palabra->setFont(bold);
    grid->addWidget(Palabra, 0, 1);
    auto *changeTo = new QLabel(QStringLiteral("Change &to:"), this);
    grid->addWidget(changeTo, 1, 0);
    Cambiar = new QLineEdit(this);
    changeTo->setBuddy(Cambiar);
    grid->addWidget(Cambiar, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Suggestions:"), this), 2, 0, Qt::AlignTop);
    Sugerencias = new QListWidget(this);
    grid->addWidget(Sugerencias, 2, 1);
    // A picked suggestion lands in Cambiar, so Change and Change all read one place whether the
    // word was picked or typed.
    connect(Sugerencias, &QListWidget::currentTextChanged, Cambiar, &QLineEdit::setText);

    auto *buttons = new QVBoxLayout;
    const auto button = [&](const QString &caption, auto slot) {
        auto *b = new QPushButton(caption, this);
        // Buttons in a dialog are auto-default, so Enter would press the one with the focus; with
        // that off, Enter goes to the default set below, Change.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("&Ignore"), [this] { skip(); });
    button(QStringLiteral("I&gnore all"), [this] { ignoreAll(); });
    button(QStringLiteral("&Change"), [this] { change(Cambiar->text()); })->setDefault(true);
    button(QStringLiteral("Change a&ll"), [this] { changeAll(Cambiar->text()); });
    button(QStringLiteral("&Add"), [this] { addWord(); });
    buttons->addStretch();
    button(QStringLiteral("Close"), [this] { reject(); });
    grid->addLayout(buttons, 0, 2, 3, 1);
}

bool SpellCheckDialog::findNext()
{
    m_word = m_checker->nextMisspelling(m_doc, m_from);
    if (m_word.isNull()) {
        Palabra->clear();
        Sugerencias->clear();
        return false;
    }
    Palabra->setText(m_word.selectedText());
    Sugerencias->clear();
    const QStringList suggestions = m_checker->suggestions(m_word.selectedText());
    Sugerencias->addItems(suggestions);
    // Filled after the list is cleared, because clearing can send an empty text here through the
    // constructor's connection. Without suggestions the word itself is offered for correction by
    // hand.
    Cambiar->setText(suggestions.isEmpty() ? m_word.selectedText() : suggestions.first());
    if (!suggestions.isEmpty())
        Sugerencias->setCurrentRow(0);
    if (m_show)
        m_show(m_word);
    return true;
}

void SpellCheckDialog::advance()
{
    if (!findNext())
        accept();
}

void SpellCheckDialog::skip()
{
    // The next search starts behind the word; from the old m_from it would stop at the same one
    // again.
    if (!m_word.isNull())
        m_from = m_word.selectionEnd();
    advance();
}

void SpellCheckDialog::change(const QString &replacement)
{
    if (m_word.isNull())
        return;
    m_word.insertText(replacement);
    // The cursor now stands after the inserted text, so the replacement is not checked: a word at
    // 10 replaced by three letters sends the search on from 13.
    m_from = m_word.position();
    advance();
}

void SpellCheckDialog::changeAll(const QString &replacement)
{
    if (m_word.isNull())
        return;
    // Copied before the edits, because the loop also replaces the text that m_word selects.
    const QString wrong = m_word.selectedText();
    QTextCursor edit(m_doc);
    edit.beginEditBlock();
    // The search resumes from c, which sits after the inserted text, so a replacement that
    // contains the wrong word is not matched again and the loop ends.
    for (QTextCursor c = m_doc->find(wrong, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords); !c.isNull();
         c = m_doc->find(wrong, c, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords))
        c.insertText(replacement);
    edit.endEditBlock();
    // m_word is a live cursor that Qt shifts with the edits, so its position is still right when
    // earlier replacements changed the length of the text.
    m_from = m_word.position();
    advance();
}

void SpellCheckDialog::ignoreAll()
{
    if (m_word.isNull())
        return;
    // m_from stays where it was: the next search passes this word because the checker has been
    // told to ignore it.
    m_checker->ignore(m_word.selectedText());
    advance();
}

void SpellCheckDialog::addWord()
{
    if (m_word.isNull())
        return;
    if (!m_checker->addToUserDictionary(m_word.selectedText()))
        Messages::Avisar(kSpelling, QStringLiteral("Cannot save the word in your dictionary:\r%1").arg(m_checker->userDictionary()),
                         Messages::Warning);
    advance();
}

bool SpellCheckDialog::check(SpellChecker *checker, QTextDocument *doc, std::function<void(const QTextCursor &)> show, QWidget *parent)
{
    if (!checker || !checker->available()) {
        Messages::Avisar(kSpelling, QStringLiteral("No spelling dictionary is installed."), Messages::Warning);
        return false;
    }
    SpellCheckDialog dialog(checker, doc, std::move(show), parent);
    // Closing the dialog before the end still returns true, but without the message that the check
    // is complete.
    if (dialog.findNext() && dialog.exec() != QDialog::Accepted)
        return true;
    Messages::Avisar(kSpelling, QStringLiteral("The spelling check is complete."), Messages::Information);
    return true;
}

SpellOptionsDialog::SpellOptionsDialog(SpellChecker *checker, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SpellOptionsDialog"));
    setWindowTitle(QStringLiteral("Spell Checker options"));
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("&Dictionaries:"), this);
    layout->addWidget(caption);
    auto *list = new QListWidget(this);
    caption->setBuddy(list);
    for (const QString &code : checker->installedLanguages()) {
        auto *item = new QListWidgetItem(languageName(code), list);
        // The item shows a readable name, so the code that the settings need travels with it as
        // data.
        item->setData(Qt::UserRole, code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checker->settings().languages.contains(code) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list);
    const SpellChecker::Settings &s = checker->settings();
    auto *asYouType = new QCheckBox(QStringLiteral("Check spelling as you &type"), this);
    asYouType->setChecked(s.asYouType);
    auto *upper = new QCheckBox(QStringLiteral("Ignore words in &UPPERCASE"), this);
    upper->setChecked(s.ignoreUppercase);
    auto *digits = new QCheckBox(QStringLiteral("Ignore words with &numbers"), this);
    digits->setChecked(s.ignoreWithDigits);
    for (QWidget *w : {asYouType, upper, digits})
        layout->addWidget(w);
    layout->addWidget(new QLabel(QStringLiteral("Your own words are kept in %1").arg(checker->userDictionary()), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [=, this] {
        // The settings are gathered from the controls on OK alone, so Cancel leaves the checker
        // untouched. The languages start empty and follow the order of the list.
        SpellChecker::Settings n;
        n.languages.clear();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                n.languages << list->item(i)->data(Qt::UserRole).toString();
        n.asYouType = asYouType->isChecked();
        n.ignoreUppercase = upper->isChecked();
        n.ignoreWithDigits = digits->isChecked();
        checker->setSettings(n);
        checker->saveSettings();
        accept();
    });
}

void SpellOptionsDialog::edit(SpellChecker *checker, QWidget *parent)
{
    if (!checker)
        return;
    SpellOptionsDialog dialog(checker, parent);
    dialog.exec();
}
