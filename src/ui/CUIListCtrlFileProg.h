#pragma once
// The progress list of file transfers (downloads or uploads, and the pushes
// of this node's list): one row per operation of a bound transfer list with
// its file, state, peer, sizes, percentage, rate, time left, connection
// method and message. Once a second it runs the bound list's scheduler and
// refreshes the rows; rows stay grouped by state in either sort direction.
//
// A row holds the id of its operation (CBaseSockOpe::GetId), never a pointer
// that is followed: the operation is looked up in the bound list, so a row
// whose operation the list has deleted shows nothing and goes at the next
// refresh, and a rebuilt download (new connections, same operation) keeps its
// row and its selection.
#include "app/Views.h"
#include "platform/CTimeMmanager.h"
#include "ui/CUIListCommon.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CBaseSock;
class CBaseSockOpe;
class CBaseSockOpeList;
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

    // The row key of an operation: its stable id.
    static ItemData KeyOf(const CBaseSockOpe* ope);
    // The text colour of the task cell for a state; `fallback` for states
    // without a colour of their own.
    static QColor TaskColor(int state, const QColor& fallback);
    // What the task cell's colour means for a state.
    static ui::ListInk TaskInk(int state);

    // The operation of row `index`, or null when the bound list no longer
    // holds it.
    CBaseSockOpe* GetEntry(int index) const;
    // The transfer connection of row `index`'s operation, or null.
    virtual CBaseSock* GetSocket(int index) const;
    // Remembers the engine list and which list it is, drops every row,
    // refreshes.
    virtual void BindList(CBaseSockOpeList* list, TransferList kind = TransferList::Downloads);
    CBaseSockOpeList* BoundList() const { return m_list; }
    // The page actions that let finished transfers go (ClearDone).
    void SetActions(CNodeActions* actions) { m_actions = actions; }
    // The timers of the refresh (the node's, so they follow its clock);
    // without them, real-time timers. Before SetUp.
    void SetTimers(platform::TimerFactory& timers) { m_timerFactory = &timers; }
    // Lets go every finished transfer (complete or incomplete) and removes
    // its row.
    virtual void ClearDone();
    // One refresh: rows of operations let go (state -1) leave, new named
    // operations join, the rows that changed are redrawn and the order is
    // restored when a change broke it.
    virtual void RefreshRows();
    // Appends a row for `ope`: its name in column 0, the rest asked for on
    // display. -1 without a transfer connection.
    virtual int AddRow(CBaseSockOpe* ope);

    // Dark look with white text, the ten columns (widths from Setting.ini
    // under the list's name, read only), the once-a-second refresh.
    void SetUp() override;
    // The refresh timer's tick: when more than a second has passed since the
    // last refresh, the bound list's scheduler runs, then RefreshRows.
    void OnTimer();
    // The refresh timer, when set up.
    platform::Timer* RefreshTimer() const { return m_timer.get(); }
    // The operation behind a row key, or null.
    CBaseSockOpe* Find(ItemData key) const;
    // The position in the bound list of the operation behind a row key, or
    // -1 when the list no longer holds it.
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
    // The text column 0 gets when a row is added.
    virtual QString RowName(const CBaseSock& socket) const;
    // The comparison of two connections in the same state by the sort
    // column, before the direction is applied.
    virtual int CompareColumn(const CBaseSock& a, const CBaseSock& b) const;
    // The connection behind a row key, or null.
    CBaseSock* SocketOf(ItemData key) const;
    CNodeActions* Actions() const { return m_actions; }
    // Removes every row whose operation is gone or whose connection is in
    // state -1.
    void RemoveLetGoRows();
    void OnItemsRemoved(const std::vector<ItemData>& removed) override;

private:
    // Operation id -> its position in the bound list, rebuilt when a lookup
    // finds it stale.
    void IndexList() const;

    CBaseSockOpeList* m_list = nullptr;
    TransferList m_kind = TransferList::Downloads;
    CNodeActions* m_actions = nullptr;
    // Column 0 of each row.
    std::unordered_map<ItemData, QString> m_names;
    mutable std::unordered_map<ItemData, std::size_t> m_positions;
    CTimeMmanager m_interval;
    platform::TimerFactory* m_timerFactory = nullptr;
    std::unique_ptr<platform::TimerFactory> m_ownTimers;
    std::unique_ptr<platform::Timer> m_timer;
};
