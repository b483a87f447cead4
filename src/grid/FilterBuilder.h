#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

class Engine;

class DataSet;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

// The filter builder of the grids: conditions on fields joined with "and" or
// "or", turned into a condition whose values are quoted by the engine layer.
struct FilterCondition
{
    enum Op { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Contains, StartsWith, IsEmpty, IsNotEmpty };
    QString field;
    Op op = Equal;
    QVariant value;
};

namespace FilterBuilder {
QStringList operatorNames();
// "" when there are no conditions; every value quoted, LIKE patterns escaped.
QString condition(const Engine &engine, const QList<FilterCondition> &conditions, bool all);
} // namespace FilterBuilder

class TFormFiltro : public QDialog
{
    Q_OBJECT

public:
    TFormFiltro(const DataSet &ds, QWidget *parent = nullptr);

    void addRow(const QString &field = {}, FilterCondition::Op op = FilterCondition::Equal, const QString &value = {});
    QList<FilterCondition> conditions() const;
    bool matchAll() const;
    QString condition() const;

    QComboBox *cbUnion;

private:
    struct Row
    {
        QComboBox *field;
        QComboBox *op;
        QLineEdit *value;
    };
    const DataSet &m_ds;
    QList<Row> m_rows;
    QVBoxLayout *m_rowsLayout;
};
