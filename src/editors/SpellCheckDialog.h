#pragma once

#include <QDialog>
#include <QTextCursor>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextDocument;
class SpellChecker;

// Checks a whole text word by word: each word the checker does not accept is shown with its
// suggestions to change, ignore or add to the user's dictionary.
class SpellCheckDialog : public QDialog
{
    Q_OBJECT

public:
    // show selects the word in the text box that holds the document.
    SpellCheckDialog(SpellChecker *checker, QTextDocument *doc, std::function<void(const QTextCursor &)> show,
                     QWidget *parent = nullptr);

    // Moves to the next word that does not pass; false when the text has no more.
    bool findNext();
    QString word() const { return m_word.selectedText(); }
    void change(const QString &replacement);
    void changeAll(const QString &replacement);
    void ignoreAll();
    void addWord();
    void skip();

    // Runs the check on a text; tells the user when it ends. False when there was nothing to check.
    static bool check(SpellChecker *checker, QTextDocument *doc, std::function<void(const QTextCursor &)> show,
                      QWidget *parent);

    QLabel *Palabra = nullptr;
    QLineEdit *Cambiar = nullptr;
    QListWidget *Sugerencias = nullptr;

private:
    SpellChecker *m_checker;
    QTextDocument *m_doc;
    std::function<void(const QTextCursor &)> m_show;
    QTextCursor m_word;
    int m_from = 0;
    void advance();
};

// The spell checker's options: dictionaries, checking as one types, words left alone.
class SpellOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SpellOptionsDialog(SpellChecker *checker, QWidget *parent = nullptr);
    static void edit(SpellChecker *checker, QWidget *parent);
};
