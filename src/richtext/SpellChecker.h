#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCursor>

#include <memory>
#include <vector>

class Hunspell;
class QTextDocument;

// The program's spell checker: Hunspell with the system's dictionaries, words the user ignores
// for the session and a dictionary of the user's own words, kept per user.
class SpellChecker : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QStringList languages{QStringLiteral("es_ES")};     // dictionaries in use; a word passes with any
        bool asYouType = true;
        bool ignoreUppercase = true;                        // "ONU", "IVA"
        bool ignoreWithDigits = true;                       // "A4", "2B"
        bool operator==(const Settings &) const = default;
    };

    // dictionaryFolder holds the .aff/.dic pairs; userDictionary is a word-per-line file of the user.
    SpellChecker(const QString &dictionaryFolder, const QString &userDictionary, QObject *parent = nullptr);
    ~SpellChecker() override;

    // The checker the whole program shares; its settings are the user's saved ones.
    static SpellChecker *shared();
    // The folders searched for dictionaries, the first holding one wins.
    static QStringList dictionaryFolders();
    // Whether a dictionary is installed at all, known without loading one (loading takes a while).
    static bool installed();

    bool available() const { return !m_dictionaries.empty(); }
    QStringList installedLanguages() const;      // the .aff/.dic pairs of the folder, like "es_ES"
    const Settings &settings() const { return m_settings; }
    void setSettings(const Settings &settings);
    void saveSettings() const;

    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    void ignore(const QString &word);                   // for this session
    bool addToUserDictionary(const QString &word);      // for good
    QString userDictionary() const { return m_userFile; }

    // The next word from the position that does not pass, selected; a null cursor when none.
    QTextCursor nextMisspelling(QTextDocument *doc, int from) const;
    // The words of a paragraph that would be checked: start and length of each.
    QList<QPair<int, int>> words(const QString &text) const;

signals:
    void changed();     // the settings or the words accepted changed: underlines need redoing

private:
    QString m_folder, m_userFile;
    Settings m_settings;
    std::vector<std::unique_ptr<Hunspell>> m_dictionaries;
    QSet<QString> m_ignored, m_userWords;
    void loadDictionaries();
    bool skipped(const QString &word) const;
};

// Underlines the words the checker does not accept while the user types (when it has a checker)
// and, when asked, keeps hidden text out of sight without changing the text's own formats.
class SpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // Owned by owner, not by the document: the text box's owner may swap documents under it.
    SpellHighlighter(SpellChecker *checker, QTextDocument *doc, QObject *owner = nullptr);
    void setHideHidden(bool hide);
    bool hidesHidden() const { return m_hideHidden; }

protected:
    void highlightBlock(const QString &text) override;

private:
    SpellChecker *m_checker;
    bool m_hideHidden = false;
};
