#pragma once
// The pages of one tab view, in tab order. The list owns its pages: removing
// a page or destroying the list deletes it. Exactly one page is shown at a
// time; hidden pages stay alive and keep working.
#include "store/CArrayList.h"

#include <QWidget>

class CBaseDialogList : public CArrayList<QWidget> {
public:
    // Makes every page a child of `parent`, shows page 0, hides the others
    // and moves all of them to the rectangle. Returns the page count.
    int CreatePages(int left, int top, int right, int bottom, QWidget* parent);
    // Moves and resizes every page to the rectangle.
    void MovePages(int left, int top, int right, int bottom);
    // Hides every page, then shows `page` when it is in the list.
    void ShowOnlyPage(QWidget* page);
    // Shows the page at `index` and hides the others; an index outside the
    // list hides every page.
    void ShowPage(int index);
    void HideAllPages();
};
