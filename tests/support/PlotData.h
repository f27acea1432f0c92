#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QPointF>

#include <cmath>

// What a graph of the plot holds, as the points it draws: every point, and the pieces its line
// breaks into at a gap (a NaN).
inline QList<QPointF> graphPoints(const QCPGraph* graph) {
    QList<QPointF> out;
    for (auto p = graph->data()->constBegin(); p != graph->data()->constEnd(); ++p)
        if (!std::isnan(p->value))
            out.append(QPointF(p->key, p->value));
    return out;
}

inline QList<QList<QPointF>> linePieces(const QCPGraph* graph) {
    QList<QList<QPointF>> out;
    bool open = false;
    for (auto p = graph->data()->constBegin(); p != graph->data()->constEnd(); ++p) {
        if (std::isnan(p->value)) {
            open = false;
            continue;
        }
        if (!open)
            out.append(QList<QPointF>());
        out.last().append(QPointF(p->key, p->value));
        open = true;
    }
    return out;
}

// A fault band's events as marks: each one's start and the row it is drawn in.
#include "Window/FaultBand.h"

inline QList<QPointF> eventMarks(const FaultBand* band) {
    QList<QPointF> out;
    if (band->source())
        for (const FaultEvent& event : band->source()->events())
            out.append(QPointF(double(event.start), band->row()));
    return out;
}
