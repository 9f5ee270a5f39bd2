/*
 * Binds a line edit to a list's filter text in both directions, so typing filters the list and a
 * filter set on the list shows up here. Escape empties the field, and the arrow and Enter keys
 * move on to the list.
 */
#include "ui/CListFilterEdit.h"

#include "ui/CListCtrlBase.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

CListFilterEdit::CListFilterEdit(CListCtrlBase& list, QWidget* parent)
    : QLineEdit(parent), m_list(list) {
    setPlaceholderText(tr("絞り込み (Ctrl+F)"));
    setToolTip(tr("名前かホストにこの文字を含む行だけを表示します (Escで解除)"));
    setClearButtonEnabled(true);
    setText(list.FilterText());
    // Each edit, including clear(), reaches the list as a new filter text.
    connect(this, &QLineEdit::textChanged, &m_list, &CListCtrlBase::SetFilterText);
    // The comparison leaves the field, its cursor and its selection alone when the list only
    // reports back the text typed here.
    connect(&m_list, &CListCtrlBase::filterTextChanged, this, [this](const QString& text) {
        if (this->text() != text)
            setText(text);
    });
}

void CListFilterEdit::FocusAndSelect() {
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void CListFilterEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // clear() emits textChanged, so the list's filter is dropped as well.
        clear();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        // On to the rows found: the first one becomes current when none is.
        m_list.setFocus(Qt::TabFocusReason);
        // VisibleCount() > 0 guarantees that index(0, 0) names a real row.
        if (!m_list.currentIndex().isValid() && m_list.VisibleCount() > 0)
            m_list.selectionModel()->setCurrentIndex(m_list.Model()->index(0, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
