#pragma once

#include <QWidget>

// A small panel over its window, as a palette of a tool is: a title bar with its close button
// only, no entry in the task bar or the pager, and it leaves the keyboard where it is, so that its
// window stays the active one.
class ToolPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ToolPanel(QWidget *window);

protected:
    void showEvent(QShowEvent *event) override;
};
