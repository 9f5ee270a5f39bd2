#pragma once
// The quick filter's field above a list: what is typed narrows the list's
// rows at each key press (CListCtrlBase::SetFilterText); Escape clears it;
// Enter and the down arrow go on to the list.
#include <QLineEdit>

class CListCtrlBase;

class CListFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    CListFilterEdit(CListCtrlBase& list, QWidget* parent);

    CListCtrlBase& List() const { return m_list; }
    // Puts the focus here with the text selected, so typing replaces it.
    void FocusAndSelect();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CListCtrlBase& m_list;
};
