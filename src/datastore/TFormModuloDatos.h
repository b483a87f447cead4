#pragma once

#include "datastore/DataSet.h"
#include "datastore/Engine.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

enum tModoEdicion { meVer = 0, meEditar = 1, meCrear = 2, meEliminar = 3 };

// Rights bits of the signed-in server user.
namespace Derechos {
constexpr int Admin = 1, BdsAux = 2, Crear = 4, Modificar = 8, Eliminar = 16, Imprimir = 128;
constexpr int Todos = 0xff;
}

// The long-lived data module: the database and every dataset of the principal
// and catalogue tables, with the record hooks every post and error passes through.
class TFormModuloDatos : public QObject
{
    Q_OBJECT

public:
    explicit TFormModuloDatos(QObject *parent = nullptr);
    ~TFormModuloDatos() override;

    // Connection.
    void Abrir_Base_Datos_Local(const QString &dataDir);
    void connectServer(const ServerParams &params, const QString &userName, int userRecord);
    void useEngine(std::unique_ptr<Engine> engine);     // tests and the command line
    Engine *engine() const { return m_engine.get(); }
    bool isServer() const { return m_engine && !m_engine->isLocal(); }
    bool databaseOpen() const;
    void Cerrar_Bases_Datos_Permanentes();
    void Quitar_Solo_Lectura();
    bool Abrir_Bases_Datos_Permanentes(bool openCurrentWindow);

    // Callbacks that the main window provides.
    std::function<bool()> repairAvailable;          // AccReparar enabled
    std::function<void()> runRepair;                // AccReparar
    std::function<void()> terminate;                // the tables cannot be opened
    std::function<DataSet *()> currentWindowDataSet; // the data set of FuncionActiva

    // Datasets by function code.
    DataSet *DataSet_Funcion(int code) const;
    int Funcion_DataSet(const DataSet *ds) const;
    static QString Campo_Nombre_Funcion(int code);
    static QString Orden_Defecto_Funcion(int code);
    DataSet *dataSet(const QString &componentName) const;
    QList<DataSet *> dataSets() const { return m_dataSets; }

    // The list queries and their live twins.
    Query *QryDocumentos, *QryDocumentosVivo, *QryRegistroDoc, *QryRegistroDocVivo;
    Query *QryEntidadesReg, *QryEntidadesRegVivo, *QryContactosReg, *QryContactosRegVivo, *QryAux;
    Table *TblGruposDoc, *TblGruposReg, *TblTiposDocDoc, *TblTiposDocReg, *TblProyectos, *TblAutores, *TblIdiomas,
        *TblUbicaciones, *TblTiposFichero, *TblTipoSoporte, *TblSoportes, *TblExpedientesReg, *TblClientes,
        *TblPaises, *TblPrestamos, *TblFunciones, *TblEntidadesReg, *TblContactosReg, *TblEntidadesRegEd,
        *TblContactosRegEd1, *TblContactosRegEd2, *TblRespuestas, *TblTipoDocReg, *TblRegistroDocAux, *TblPaths,
        *TblBlobs, *TblRedUsuarios, *TblRedConfig;
    // The address book, owned by the auxiliary module but looked up from here.
    Table *TblContactos = nullptr, *TblEditoriales = nullptr, *TblCentrosCompra = nullptr;

    // Query building and the external filters of the four rebuilt queries.
    struct GridView
    {
        bool gridMode = false;
        QString firstLine;     // the select line with the joins the sort needs
        QString sortClause;
        QString filterSql;
    };
    using GridViewFn = std::function<bool(Query &, GridView &)>;
    GridViewFn gridViewOf;   // the grid of the window that shows the query
    void setExternalFilter(Query *query, const QString &filter);
    QString Callback_Filtro_Externo(Query *query) const;
    void Callback_Construir_Query(Query *query);

    // The fields' labels in the program's language: "field" for every table, "table.field" for one.
    void translateLabels(const QHash<QString, QString> &labels);

    // Record hooks.
    void BeforePost_Comun(DataSet &ds);
    void BeforePost_Ficheros(DataSet &ds);
    void TblTiposFicheroBeforePost(DataSet &ds);
    void TblUbicacionesBeforePost(DataSet &ds);
    void TblUbicacionesBeforeDelete(DataSet &ds);
    void QryDocumentosBeforePost(DataSet &ds);
    void QryRegistroDocBeforePost(DataSet &ds);
    void QryContactosRegBeforePost(DataSet &ds);
    void QryVivo_AfterPost(DataSet &ds);
    void QryVivo_BeforeDelete(DataSet &ds);
    void QryVivo_AfterDelete(DataSet &ds);
    DataSet::ErrorAction Rutina_EditError(DataSet &ds, const EngineError &e);
    DataSet::ErrorAction Rutina_DeleteError(DataSet &ds, const EngineError &e);
    bool Ultimo_OnEditError_Reciente() const;
    bool Ultimo_OnDeleteError_Reciente() const;
    static QString extensionOf(const QString &fileName);

    // Attached files: the folder row shared by every file in it (found ignoring case, added when
    // missing), and the storage medium with an identification: the first of the forms a volume's
    // identification may have been stored in, in order, that a medium holds (ignoring case).
    qint64 idOfPath(const QString &folder);
    QVariant soporteOfIdentification(const QStringList &identifications);
    // The additional-location texts used in a table (BdSoportes, BdDocumentos …), with one location or all; sorted.
    QStringList additionalLocations(const QString &table, const QVariant &location);

    // The spreadsheet of a record (its BdBlobs row of kind 2); empty when it has none.
    QByteArray spreadsheetOf(int code, qint64 record);

    // Operations.
    void Borrar_Blobs(int code, qint64 record = -1);
    // Deleting a location that holds others is refused with this message: children never lose their parent.
    static QString locationHasChildrenText();
    void Inicializar_Tablas_Fijas();
    void Inicializar_Primer_Uso(bool firstRun, int currentUser = 0);
    void Preparar_Query_Vivo(int code, tModoEdicion mode, Query *live);
    bool Abrir_Exclusivo();
    bool Cerrar_Exclusivo();
    void Reabrir_Compactando();
    // Deletes the rows the list shows (rowsShown of them, gridFilter = the grid's own filter).
    bool Borrar_Registros_Disponibles(int code, int rowsShown, const QString &gridFilter,
                                      const std::function<void(int, int)> &progress = {});

    // Server user and rights.
    QString serverUser() const { return m_serverUser; }
    void setServerUser(const QString &name, int record) { m_serverUser = name; m_serverUserRecord = record; }
    int serverUserRecord() const { return m_serverUserRecord; }
    int derechosUsuario(const QString &userName);
    std::function<QString()> osUserName;            // overridable in tests

    qint64 IdRegistroASincronizar = -1;
    QDateTime lastEditError, lastDeleteError;

private:
    Table *table(const char *name, const char *tableName, int code = 0);
    Query *query(const char *name, const char *sql, int code = 0, bool live = false);
    void pairLiveQueries();
    void setupLookups();
    void closeAll();

    std::unique_ptr<Engine> m_engine;
    QList<DataSet *> m_dataSets;
    QHash<int, DataSet *> m_byFunction;
    QHash<Query *, QString> m_externalFilter;
    QHash<Query *, Query *> m_listOfLive;
    QDateTime m_lastStamp;
    QString m_serverUser;
    int m_serverUserRecord = 0;
    bool m_tablesWereOpen = false;
};
