/*
 * Checks words against Hunspell dictionaries and marks the misspelt ones in a QTextDocument. Text
 * is cut into ranges by words() and each range is judged by isCorrect(); the cursor search and the
 * highlighter both use this pair, so they agree on what a word is. Settings, ignored words and
 * user words are kept in the checker, and changing them through its methods emits changed(), on
 * which highlighters redo their document.
 */
#include "richtext/SpellChecker.h"

#include "richtext/RtfDocument.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>

#include <hunspell.hxx>

namespace {

std::string toDictionary(const QString &word)
{
    return word.toStdString();      // the dictionaries installed are all UTF-8
}

const QString kSettings = QStringLiteral("Spelling/");

} // namespace

SpellChecker::SpellChecker(const QString &dictionaryFolder, const QString &userDictionary, QObject *parent)
    : QObject(parent), m_folder(dictionaryFolder), m_userFile(userDictionary)
{
    QFile f(m_userFile);
    if (!m_userFile.isEmpty() && f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const QString w = QString::fromUtf8(line).trimmed(); !w.isEmpty())
                m_userWords.insert(w);
    // Has to follow the reading of the user file, because each dictionary is given the user words
    // as it is built.
    loadDictionaries();
}

// Defined where hunspell.hxx is included, since destroying the owned Hunspell objects needs the
// complete type.
SpellChecker::~SpellChecker() = default;

QStringList SpellChecker::dictionaryFolders()
{
    QStringList folders;
    // Goes first because the search stops at the first folder with an .aff file; folders are not
    // merged.
    if (const QString own = qEnvironmentVariable("VEK_DICTIONARIES"); !own.isEmpty())
        folders << own;
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts");
    return folders;
}

// The first folder holding a dictionary, empty when none does.
static QString dictionaryFolder()
{
    for (const QString &f : SpellChecker::dictionaryFolders())
        if (!QDir(f).entryList({QStringLiteral("*.aff")}).isEmpty())
            return f;
    return {};
}

bool SpellChecker::installed()
{
    return !dictionaryFolder().isEmpty();
}

SpellChecker *SpellChecker::shared()
{
    // Built on the first call and kept until the process ends. The constructor loads the default
    // languages, then setSettings() reloads if the stored ones differ.
    static SpellChecker *checker = [] {
        const QString folder = dictionaryFolder();
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        auto *c = new SpellChecker(folder, data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("user.dic")));
        QSettings s;
        Settings settings;
        settings.languages = s.value(kSettings + QStringLiteral("languages"), settings.languages).toStringList();
        settings.asYouType = s.value(kSettings + QStringLiteral("asYouType"), settings.asYouType).toBool();
        settings.ignoreUppercase = s.value(kSettings + QStringLiteral("ignoreUppercase"), settings.ignoreUppercase).toBool();
        settings.ignoreWithDigits = s.value(kSettings + QStringLiteral("ignoreWithDigits"), settings.ignoreWithDigits).toBool();
        c->setSettings(settings);
        return c;
    }();
    return checker;
}

QStringList SpellChecker::installedLanguages() const
{
    QStringList out;
    const QDir dir(m_folder);
    for (const QString &aff : dir.entryList({QStringLiteral("*.aff")}, QDir::Files, QDir::Name)) {
        // "de_DE.aff" becomes "de_DE", which is listed only if "de_DE.dic" is there too.
        const QString base = aff.chopped(4);
        if (dir.exists(base + QStringLiteral(".dic")))
            out << base;
    }
    return out;
}

void SpellChecker::loadDictionaries()
{
    m_dictionaries.clear();
    const QDir dir(m_folder);
    for (const QString &language : m_settings.languages) {
        // Only plain names: the language comes from settings a user may edit.
        if (m_folder.isEmpty() || language.contains(QLatin1Char('/')) || language.contains(QLatin1String("..")))
            continue;
        const QString aff = dir.filePath(language + QStringLiteral(".aff")), dic = dir.filePath(language + QStringLiteral(".dic"));
        // A language lacking either file is passed over silently, so there may be fewer
        // dictionaries than chosen languages.
        if (!QFile::exists(aff) || !QFile::exists(dic))
            continue;
        auto h = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        for (const QString &w : std::as_const(m_userWords))
            h->add(toDictionary(w));
        m_dictionaries.push_back(std::move(h));
    }
}

void SpellChecker::setSettings(const Settings &settings)
{
    // Compared before m_settings is overwritten. An empty list also triggers a load, so files that
    // have appeared in the folder since are found.
    const bool reload = settings.languages != m_settings.languages || m_dictionaries.empty();
    m_settings = settings;
    if (reload)
        loadDictionaries();
    emit changed();
}

// setSettings() changes only the running checker; this stores the values, under the same keys that
// shared() reads.
void SpellChecker::saveSettings() const
{
    QSettings s;
    s.setValue(kSettings + QStringLiteral("languages"), m_settings.languages);
    s.setValue(kSettings + QStringLiteral("asYouType"), m_settings.asYouType);
    s.setValue(kSettings + QStringLiteral("ignoreUppercase"), m_settings.ignoreUppercase);
    s.setValue(kSettings + QStringLiteral("ignoreWithDigits"), m_settings.ignoreWithDigits);
}

bool SpellChecker::skipped(const QString &word) const
{
    if (m_settings.ignoreWithDigits && std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
        return true;
    // "NATO" is skipped, a lone "A" is still checked. The last test keeps out text without case,
    // such as "2024", which equals both its upper and lower form.
    if (m_settings.ignoreUppercase && word.size() > 1 && word == word.toUpper() && word != word.toLower())
        return true;
    return false;
}

bool SpellChecker::isCorrect(const QString &word) const
{
    // The set lookups are exact: ignoring "foo" leaves "Foo" to the dictionaries.
    if (!available() || word.isEmpty() || skipped(word) || m_ignored.contains(word) || m_userWords.contains(word))
        return true;
    const std::string w = toDictionary(word);
    // One accepting dictionary is enough, so text mixing the chosen languages passes.
    return std::any_of(m_dictionaries.begin(), m_dictionaries.end(), [&](const auto &h) { return h->spell(w); });
}

QStringList SpellChecker::suggestions(const QString &word) const
{
    QStringList out;
    for (const auto &h : m_dictionaries)
        for (const std::string &s : h->suggest(toDictionary(word)))
            if (const QString q = QString::fromStdString(s); !out.contains(q))
                out << q;
    return out;
}

void SpellChecker::ignore(const QString &word)
{
    m_ignored.insert(word);
    emit changed();
}

// Returns whether the word reached the disk. Without a user file it still counts as correct for
// this session, but the result is false.
bool SpellChecker::addToUserDictionary(const QString &word)
{
    const QString w = word.trimmed();
    // The file holds one word per line, so a line break would come back as two words.
    if (w.isEmpty() || w.contains(QLatin1Char('\n')))
        return false;
    m_userWords.insert(w);
    for (const auto &h : m_dictionaries)
        h->add(toDictionary(w));
    emit changed();
    if (m_userFile.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_userFile).path());
    QStringList all(m_userWords.begin(), m_userWords.end());
    all.sort();
    // The whole set is rewritten, and the old file is replaced only on commit(), so a failed write
    // leaves it intact.
    QSaveFile f(m_userFile);
    return f.open(QIODevice::WriteOnly) && f.write((all.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) >= 0 && f.commit();
}

QList<QPair<int, int>> SpellChecker::words(const QString &text) const
{
    // An apostrophe joins only when letters follow it: "It's 'ok'" gives (0, 4) and (6, 2),
    // without the quotes.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{M}\\p{Nd}]+(?:['\u2019][\\p{L}\\p{M}]+)*"));
    QList<QPair<int, int>> out;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return out;
}

QTextCursor SpellChecker::nextMisspelling(QTextDocument *doc, int from) const
{
    if (!available())
        return {};
    for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
        const QString text = b.text();
        for (const auto &[start, length] : words(text)) {
            // Skips words ending at or before from, but keeps one that straddles it. A word at 104
            // to 109 is returned for 108 and passed over for 109, so a caller can continue from
            // the end of the last selection.
            if (b.position() + start + length <= from)
                continue;
            if (isCorrect(text.mid(start, length)))
                continue;
            QTextCursor c(doc);
            c.setPosition(b.position() + start);
            c.setPosition(b.position() + start + length, QTextCursor::KeepAnchor);
            return c;
        }
    }
    // No wrap to the start; a null cursor means nothing was found.
    return {};
}

SpellHighlighter::SpellHighlighter(SpellChecker *checker, QTextDocument *doc, QObject *owner)
    : QSyntaxHighlighter(owner), m_checker(checker)
{
    setDocument(doc);
    // Without a checker only hidden text is handled.
    if (checker)
        connect(checker, &SpellChecker::changed, this, &QSyntaxHighlighter::rehighlight);
}

void SpellHighlighter::setHideHidden(bool hide)
{
    if (hide == m_hideHidden)
        return;
    m_hideHidden = hide;
    rehighlight();
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    if (m_checker && m_checker->available() && m_checker->settings().asYouType) {
        QTextCharFormat wrong;
        wrong.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        wrong.setUnderlineColor(Qt::red);
        for (const auto &[start, length] : m_checker->words(text))
            if (!m_checker->isCorrect(text.mid(start, length)))
                setFormat(start, length, wrong);
    }
    // Runs after spelling because setFormat() replaces earlier formats, so hidden words lose their
    // red underline. These formats affect display only, not the document's own.
    if (!m_hideHidden)
        return;
    // Hidden text shrinks to nothing on screen: the smallest font, drawn in no colour.
    QTextCharFormat gone;
    gone.setFontPointSize(0.1);
    gone.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    gone.setFontLetterSpacing(-0.1);
    gone.setForeground(Qt::transparent);
    gone.setFontUnderline(false);
    // Fragments count from the document start, setFormat() from the block start: a fragment at 120
    // in a block at 100 begins at 20.
    const int base = currentBlock().position();
    for (auto it = currentBlock().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().property(Rtf::Hidden).toBool())
            setFormat(it.fragment().position() - base, it.fragment().length(), gone);
}
