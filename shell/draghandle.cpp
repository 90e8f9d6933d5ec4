/*
 * Turns mouse events on the bar into sideways distances from the press point; m_pressedAt holds
 * that point and also marks whether a drag is on.
 */
#include "draghandle.h"

#include <QMouseEvent>

namespace shell {

DragHandle::DragHandle(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

void DragHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global positions: the handle itself moves while it is dragged.
    m_pressedAt = qRound(event->globalPosition().x());
}

void DragHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedAt >= 0)
        Q_EMIT dragged(qRound(event->globalPosition().x()) - m_pressedAt);
}

void DragHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedAt < 0 || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The final distance goes out before released, so the owner has it even if no move event came
    // first.
    Q_EMIT dragged(qRound(event->globalPosition().x()) - m_pressedAt);
    m_pressedAt = -1;
    Q_EMIT released();
}

} // namespace shell
