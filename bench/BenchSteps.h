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

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// The CPU time of the work, with that of the programs it ran and waited for (a yardstick run as a
// process of its own does its work there, not here).
inline double timed(const std::function<void()> &work)
{
    const double start = cpuMs() + childCpuMs();
    work();
    QCoreApplication::processEvents();
    return cpuMs() + childCpuMs() - start;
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
    std::printf("%-44s %14s %14s %9s\n", "step (median of 5)", "ours CPU ms", "sqlite3 CPU ms", "ratio");
}

inline void report(const char *step, const QList<double> &window, const QList<double> &raw, int windowRows, int rawRows)
{
    const double w = median(window), r = median(raw);
    std::printf("%-44s %14.1f %14.1f %8.1fx  %8d rows%s\n", step, w, r, r > 0 ? w / r : 0.0, windowRows,
                windowRows == rawRows ? "" : "  MISMATCH");
    if (windowRows != rawRows) {
        std::printf("    sqlite3 counted %d rows\n", rawRows);
        ++failures;
    }
}

// The list's row at an edge of the order ("starts", "ends") against sqlite3's row there.
inline void checkEdgeRow(const char *edge, qlonglong windowId, qlonglong rawId)
{
    if (windowId == rawId)
        return;
    std::printf("the sorted list %s at %lld, sqlite3 at %lld\n", edge, windowId, rawId);
    ++failures;
}

} // namespace BenchSteps
