#pragma once
// The progress list of the down-list page: the fetches of other nodes' lists,
// host first, with the number of rows each brought. Of two idle fetches from
// the same host the older one is let go, and clearing lets go the selected
// rows as well as the incomplete ones.
#include "ui/CUIListCtrlFileProg.h"

class CUIListCtrlListProg : public CUIListCtrlFileProg {
    Q_OBJECT
public:
    enum Column {
        kColumnHost = 0,
        kColumnTask = 1,
        kColumnFiles = 2,
    };

    // The quick filter looks at the host.
    explicit CUIListCtrlListProg(QWidget* parent = nullptr) : CUIListCtrlFileProg(parent) {
        SetFilterColumns({kColumnHost});
    }

    // The selected rows are let go, then every incomplete one; complete rows
    // that are not selected stay.
    void ClearDone() override;
    // First the older of two idle fetches from one host is let go, then the
    // refresh of the file lists.
    void RefreshRows() override;
    // Lets go every fetch that is not open and has a later one that is not
    // open either from the same host.
    void PruneDuplicates();

    QString GetCellText(ItemData item, int column) const override;

protected:
    std::vector<ColumnDef> Columns() const override;
    // The node the list came from.
    QString RowName(const TransferRow& row) const override;
    // A fetched list keeps the name it was added with.
    bool NameFollows() const override { return false; }
    int CompareColumn(const TransferRow& a, const TransferRow& b) const override;
};
