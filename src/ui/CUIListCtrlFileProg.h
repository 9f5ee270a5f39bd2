#pragma once
// The progress list of file transfers (downloads or uploads, and the pushes
// of this node's list): one row per transfer of one of the node's transfer
// lists with its file, state, peer, sizes, percentage, rate, time left,
// connection method and message. Once a second it reads the list's rows from
// the views and refreshes; rows stay grouped by state in either sort
// direction.
//
// A row is keyed by its transfer's operation id (TransferRow::operationId)
// and holds the row as the views last gave it: a transfer the list has let go
// leaves at the next refresh, and a rebuilt download (new connections, same
// operation) keeps its row and its selection.
#include "app/Views.h"
#include "platform/CTimeMmanager.h"
#include "ui/CUIListCommon.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CNodeActions;
namespace platform {
class Timer;
class TimerFactory;
} // namespace platform

class CUIListCtrlFileProg : public CUIListCommon {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    enum Column {
        kColumnName = 0,
        kColumnTask = 1,
        kColumnHost = 2,
        kColumnSize = 3,
        kColumnDone = 4,
        kColumnPercent = 5,
        kColumnRate = 6,
        kColumnTimeLeft = 7,
        kColumnMethod = 8,
        kColumnMessage = 9,
    };

    // The list's text colour, and the colours of the name and task cells.
    static inline const QColor kTextColor{255, 255, 255};
    static inline const QColor kNameColor{0, 255, 0};
    static inline const QColor kCompleteColor{255, 255, 0};
    static inline const QColor kIncompleteColor{255, 0, 0};
    static inline const QColor kBusyColor{255, 128, 0};
    static inline const QColor kTransferringColor{0, 255, 0};
    static inline const QColor kRegisteredColor{255, 255, 128};

    explicit CUIListCtrlFileProg(QWidget* parent = nullptr);
    ~CUIListCtrlFileProg() override;

    // The row key of a transfer: its operation's id.
    static ItemData KeyOf(std::uint64_t operationId);
    // The text colour of the task cell for a state; `fallback` for states
    // without a colour of their own.
    static QColor TaskColor(TransferState state, const QColor& fallback);
    // What the task cell's colour means for a state.
    static ui::ListInk TaskInk(TransferState state);

    // The transfer of row `index` as the last refresh read it, or null.
    const TransferRow* GetRow(int index) const;
    // The transfer of row `index` as the node holds it now; false when the
    // row or its transfer is gone.
    bool CurrentRow(int index, TransferRow& row) const;
    // Where a state's rows go in the list: finished ones first, then those
    // on their way, those moving, those not started and those registered.
    static int StateRank(TransferState state);
    // The page actions that read the rows and act on them (ClearDone).
    void SetActions(CNodeActions* actions) { m_actions = actions; }
    // Shows the transfer list `kind` of the actions' node: drops every row,
    // refreshes.
    virtual void BindList(TransferList kind);
    bool IsBound() const { return m_bound; }
    TransferList BoundList() const { return m_kind; }
    // The timers of the refresh (the node's, so they follow its clock);
    // without them, real-time timers. Before SetUp.
    void SetTimers(platform::TimerFactory& timers) { m_timerFactory = &timers; }
    // Lets go every finished transfer (complete or incomplete) and removes
    // its row.
    virtual void ClearDone();
    // One refresh: rows of transfers let go leave, new named transfers join,
    // the rows that changed are redrawn and the order is restored when a
    // change broke it.
    virtual void RefreshRows();

    // Dark look with white text, the ten columns (widths from Setting.ini
    // under the list's name, read only), the once-a-second refresh.
    void SetUp() override;
    // The refresh timer's tick: when more than a second has passed since the
    // last refresh, RefreshRows.
    void OnTimer();
    // The refresh timer, when set up.
    platform::Timer* RefreshTimer() const { return m_timer.get(); }
    // The transfer behind a row key as the last refresh read it, or null.
    const TransferRow* Find(ItemData key) const;
    // The place in the node's list now of the transfer behind a row key (the
    // argument of the actions), or -1 when the list no longer holds it.
    int ListIndexOf(ItemData key) const;
    // The keys of the selected rows, in row order.
    std::vector<ItemData> SelectedKeys() const;

    QString GetCellText(ItemData item, int column) const override;
    // Every state (task), the widest time left and connection method, and
    // "100" beside a bar that can be seen (percent).
    QStringList ColumnTexts(int column) const override;
    int MinimumColumnWidth(int column) const override;
    void GetCellColors(int row, int column, QColor& text, QColor& background) const override;
    int CompareItems(ItemData a, ItemData b) const override;

protected:
    // White text on the dark look.
    void ApplyLook() override;
    // The columns of the class: titles, alignments, default widths.
    struct ColumnDef {
        const char* title;
        Qt::Alignment alignment;
        int width;
    };
    virtual std::vector<ColumnDef> Columns() const;
    // The text of column 0.
    virtual QString RowName(const TransferRow& row) const;
    // Whether column 0 follows the transfer (a file name can come late) or
    // keeps the text the row was added with.
    virtual bool NameFollows() const { return true; }
    // The comparison of two transfers in the same state by the sort column,
    // before the direction is applied.
    virtual int CompareColumn(const TransferRow& a, const TransferRow& b) const;
    CNodeActions* Actions() const { return m_actions; }
    void OnItemsRemoved(const std::vector<ItemData>& removed) override;

private:
    CNodeActions* m_actions = nullptr;
    TransferList m_kind = TransferList::Downloads;
    bool m_bound = false;
    // The transfer of each row, and column 0 of it.
    std::unordered_map<ItemData, TransferRow> m_rows;
    std::unordered_map<ItemData, QString> m_names;
    CTimeMmanager m_interval;
    platform::TimerFactory* m_timerFactory = nullptr;
    std::unique_ptr<platform::TimerFactory> m_ownTimers;
    std::unique_ptr<platform::Timer> m_timer;
};
