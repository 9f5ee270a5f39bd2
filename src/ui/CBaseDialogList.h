#pragma once
// The pages of one tab view, in tab order. The list owns its pages: removing
// a page or destroying the list deletes it. Exactly one page is shown at a
// time; hidden pages stay alive and keep working.
#include "store/CArrayList.h"
#include "ui/CBaseDialog.h"

class CBaseDialogList : public CArrayList<CBaseDialog> {
public:
    // Creates every page as a child of `parent` (CreateModeless), shows page
    // 0, hides the others and moves all of them to the rectangle. Returns
    // the page count.
    int CreatePages(int left, int top, int right, int bottom, QWidget* parent);
    // Moves and resizes every page to the rectangle.
    void MovePages(int left, int top, int right, int bottom);
    // Hides every page, then shows `page` when it is in the list.
    void ShowOnlyPage(CBaseDialog* page);
    // Shows the page at `index` and hides the others; an index outside the
    // list hides every page.
    void ShowPage(int index);
    void HideAllPages();
};
