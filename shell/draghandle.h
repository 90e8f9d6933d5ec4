#pragma once

#include <QWidget>

namespace shell {

// A thin bar that is dragged sideways, as between the chapter list and the text: while the
// mouse holds it, it tells how far it was dragged from where the drag began, and when the
// mouse lets go, that the drag is over. It moves nothing itself; its owner lays out anew.
class DragHandle : public QWidget
{
    Q_OBJECT

public:
    explicit DragHandle(QWidget *parent);

Q_SIGNALS:
    void dragged(int dx);
    void released();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_pressedAt = -1;  // the global x where the drag began; -1: no drag
};

} // namespace shell
