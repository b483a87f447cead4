#include "common/InstallData.h"
#include "common/Messages.h"
#include "common/TFormAvisos.h"
#include "common/ProgramDir.h"
#include "common/StructureUpgrade.h"
#include "common/tExcepcion.h"
#include "datastore/TFormModuloDatos.h"
#include "shell/TFormPrincipal.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// No exception may cross the event loop: what reaches it goes to the error reporter.
class VekApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    VekApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DocumentosVek"));
    DialogSink sink;
    Messages::install(&sink);
    tExcepcion::instance().install(true);

    const QString dataDir = ProgramDir::defaultDataDir();
    try {
        if (!QFileInfo::exists(Engine::localDatabaseFile(dataDir))) {
            auto engine = Engine::openLocal(dataDir);
            InstallData::createDataSet(*engine);
        }
        StructureUpgrade upgrade([dataDir] { return Engine::openLocal(dataDir); }, dataDir);
        upgrade.checkDataStructure(false, true, {});

        TFormModuloDatos data;
        data.Abrir_Base_Datos_Local(dataDir);
        data.Abrir_Bases_Datos_Permanentes(false);
        data.QryDocumentos->open();
        TFormPrincipal window(&data);
        window.show();
        return app.exec();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
        return 1;
    }
}
