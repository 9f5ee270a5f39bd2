#pragma once
// The list of the nodes nearby (the registered nodes page): nickname,
// address, port and whether the node is registered already, as the views
// give them (NearbyRow). A row is keyed by its node's announced instance
// name, so a node that stays keeps its row (and the selection on it) while
// others come and go.
#include "app/NearbyActions.h"
#include "ui/CUIListCommon.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class NearbyList : public CUIListCommon {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_NEARBY";
    static constexpr int kColumnNickname = 0;
    static constexpr int kColumnAddress = 1;
    static constexpr int kColumnPort = 2;
    static constexpr int kColumnState = 3;
    // "登録済" in the colour of a registered transfer.
    static inline const QColor kRegisteredColor{255, 255, 128};

    explicit NearbyList(QWidget* parent = nullptr);

    // Dark look, one row at a time; columns "ニックネーム", "アドレス",
    // "ポート", "状態" (widths from Setting.ini, 120, 150, 55, 60 by
    // default).
    void SetUp() override;
    // The rows to show: rows of nodes gone leave, new ones join at the end,
    // the others take what they show now.
    void Show(const std::vector<NearbyRow>& rows);
    // The node of row `index` as the last Show gave it, or null.
    const NearbyRow* RowAt(int index) const;
    // The node of the selected row, or null.
    const NearbyRow* SelectedRow() const;

    QString GetCellText(ItemData item, int column) const override;
    // The state column's "登録済".
    QStringList ColumnTexts(int column) const override;
    void GetCellColors(int row, int column, QColor& text, QColor& background) const override;
    // By the column's text (the port by its number).
    int CompareItems(ItemData a, ItemData b) const override;

protected:
    void OnItemsRemoved(const std::vector<ItemData>& removed) override;

private:
    const NearbyRow* Find(ItemData key) const;

    // Each instance name's key, never given to another name.
    std::unordered_map<std::string, ItemData> m_keys;
    std::unordered_map<ItemData, NearbyRow> m_rows;
    ItemData m_nextKey = 1;
};

} // namespace ui
