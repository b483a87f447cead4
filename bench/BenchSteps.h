#pragma once

#include "base/Messages.h"
#include "CpuClock.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <functional>

// The steps of a window bench: each timed five times beside its yardstick, medians and ratios
// printed, a row count that differs from the yardstick's counted as a failure.
namespace BenchSteps {

constexpr int Repeats = 5;
constexpr int PageRows = 50;

inline int failures = 0;
// Against a database server the work is done in the server's processes: both sides are then
// timed by the wall clock, the yardstick named after the server.
inline bool wallClock = false;
inline const char *yardstick = "sqlite3";

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// The CPU time of the work, with that of the programs it ran and waited for (a yardstick run as a
// process of its own does its work there, not here).
inline double timed(const std::function<void()> &work)
{
    const auto now = [] { return wallClock ? wallMs() : cpuMs() + childCpuMs(); };
    const double start = now();
    work();
    QCoreApplication::processEvents();
    return now() - start;
}

// The user of the bench says yes (removing the filters of a large list asks first) and every notice is a failure.
class YesSink : public Messages::Sink
{
public:
    bool preguntar(const QString &, const QString &, bool, Messages::Buttons, Messages::Kind) override { return true; }
    void avisar(const QString &, const QString &text, Messages::Kind) override
    {
        std::printf("notice: %s\n", qPrintable(text));
        ++failures;
    }
};

inline void header()
{
    const char *clock = wallClock ? "wall" : "CPU";
    std::printf("%-44s %14s %14s %9s\n", "step (median of 5)", qPrintable(QStringLiteral("ours %1 ms").arg(clock)),
                qPrintable(QStringLiteral("%1 %2 ms").arg(yardstick, clock)), "ratio");
}

inline void report(const char *step, const QList<double> &window, const QList<double> &raw, int windowRows, int rawRows)
{
    const double w = median(window), r = median(raw);
    std::printf("%-44s %14.1f %14.1f %8.1fx  %8d rows%s\n", step, w, r, r > 0 ? w / r : 0.0, windowRows,
                windowRows == rawRows ? "" : "  MISMATCH");
    if (windowRows != rawRows) {
        std::printf("    %s counted %d rows\n", yardstick, rawRows);
        ++failures;
    }
}

// The list's row at an edge of the order ("starts", "ends") against sqlite3's row there.
inline void checkEdgeRow(const char *edge, qlonglong windowId, qlonglong rawId)
{
    if (windowId == rawId)
        return;
    std::printf("the sorted list %s at %lld, %s at %lld\n", edge, windowId, yardstick, rawId);
    ++failures;
}

} // namespace BenchSteps
