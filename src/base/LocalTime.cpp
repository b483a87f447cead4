/*
 * Points TZ at /etc/localtime on Linux, unless TZ is set or that file is missing.
 */
#include "base/LocalTime.h"

#include <QFileInfo>
#include <QtGlobal>

namespace LocalTime {

void readZoneOnce()
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
#endif
}

} // namespace LocalTime
