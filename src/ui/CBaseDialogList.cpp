/*
 * Manages the pages of one tab view as a group. It creates them inside a parent, gives all of them
 * one rectangle, and switches which single page is visible.
 */
#include "ui/CBaseDialogList.h"

int CBaseDialogList::CreatePages(int left, int top, int right, int bottom, QWidget* parent) {
    for (std::size_t i = 0; i < GetSize(); ++i) {
        CBaseDialog* page = GetAt(i);
        page->CreateModeless(parent);
        // Only the first page starts visible, so the view opens on tab 0.
        page->setVisible(i == 0);
    }
    MovePages(left, top, right, bottom);
    return static_cast<int>(GetSize());
}

void CBaseDialogList::MovePages(int left, int top, int right, int bottom) {
    for (CBaseDialog* page : *this) {
        page->setGeometry(left, top, right - left, bottom - top);
        page->update();
    }
}

void CBaseDialogList::ShowOnlyPage(CBaseDialog* page) {
    HideAllPages();
    if (Contains(page))
        page->show();
}

void CBaseDialogList::ShowPage(int index) {
    for (std::size_t i = 0; i < GetSize(); ++i) {
        // The other pages are hidden before the chosen one is shown, so two pages are never
        // visible together.
        if (static_cast<int>(i) != index)
            GetAt(i)->hide();
    }
    if (index >= 0 && static_cast<std::size_t>(index) < GetSize())
        GetAt(static_cast<std::size_t>(index))->show();
}

void CBaseDialogList::HideAllPages() {
    for (CBaseDialog* page : *this)
        page->hide();
}
