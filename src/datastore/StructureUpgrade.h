#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Engine;

// What the upgrade shows while it works; the shell's window implements it.
class UpgradeProgress
{
public:
    virtual ~UpgradeProgress() = default;
    virtual void start(const QString &caption, const QString &info, int maximum) { Q_UNUSED(caption) Q_UNUSED(info) Q_UNUSED(maximum) }
    virtual void advance() {}
    virtual void setPosition(int position) { Q_UNUSED(position) }
    virtual void holdFull() {}      // the full bar stays visible a moment
    virtual void finish() {}
};

// The structure check and upgrade of the stored tables, run at start-up and
// after a restore: engine format and locale first, then structure versions.
class StructureUpgrade
{
public:
    using EngineFactory = std::function<std::unique_ptr<Engine>()>;
    using BackupProcedure = std::function<void()>;

    struct TableState
    {
        QString table;
        int version = -1;       // -1 = table missing or unreadable
        int expected = 0;
    };

    // dataDir is the local data directory (empty for a server database, which
    // is guarded by a transaction instead of a safety copy).
    StructureUpgrade(EngineFactory openEngine, QString dataDir);
    ~StructureUpgrade();

    void setProgress(UpgradeProgress *progress) { m_progress = progress; }
    void setSupportAddress(const QString &address) { m_support = address; }

    // Entry 1: engine format and locale. Returns true when a format upgrade ran.
    bool checkDataVersion(bool askBackup, const BackupProcedure &backup);
    // Entry 2: the whole check. Returns false when any table failed.
    bool checkDataStructure(bool askBackup, bool showErrors, const BackupProcedure &backup);

    QStringList failedTables() const { return m_failed; }
    static QList<TableState> scan(Engine &engine);
    // Columns of every present table against the declaration at its stored version:
    // one line per table whose columns differ, empty when all agree.
    static QStringList columnProblems(Engine &engine);

    // Runs before each table's upgrade; a test makes a step fail through it.
    std::function<void(const QString &table, int fromVersion)> beforeStep;

    static QString systemLocale();

private:
    void backupPrompt(bool askBackup, const BackupProcedure &backup);
    void upgradeTable(Engine &engine, const QString &table);
    // The indexes of the tables at their version made again where they are missing or were made
    // otherwise than declared (an earlier version's folding of names, which the lists' sorts no
    // longer use). One that cannot be made is logged and leaves the one it replaced.
    void refreshIndexes(Engine &engine);
    bool workingOnCopy() const;

    EngineFactory m_openEngine;
    QString m_dataDir;
    UpgradeProgress m_noProgress;
    UpgradeProgress *m_progress = &m_noProgress;
    QString m_support = QStringLiteral("https://www.documentosvek.org/soporte");
    bool m_prompted = false;
    QStringList m_failed;
};
