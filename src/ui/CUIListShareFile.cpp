#include "ui/CUIListShareFile.h"

#include "platform/CodePage.h"
#include "store/CStringArrayData.h"
#include "ui/UiHelpers.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// The decimal number at the start of `text` ("%d" of a port field).
int LeadingInt(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

CUIListShareFile::CUIListShareFile(QWidget* parent) : CListCtrlEx(parent) {
    // Rows never change once listed, and come by the hundred thousand.
    Model()->SetKeepCells(false);
}

void CUIListShareFile::SetUp() {
    SetDarkLook();
    InsertColumn(QStringLiteral("共有ファイル"), Qt::AlignLeft, 300);
    InsertColumn(QStringLiteral("サイズ"), Qt::AlignRight, 100);
    InsertColumn(QStringLiteral("ホスト"), Qt::AlignRight, 100);
    InsertColumn(QStringLiteral("時刻"), Qt::AlignRight, 100);
    BindWidthSetting(m_programFolder, kSection, true);
    LoadColumnWidths(kDefaultWidths, {300, 100, 100, 100});
}

void CUIListShareFile::ShowMatches(const CNodeActions& actions, const std::string& keyword) {
    AddHits(actions.ShowMatches(keyword));
}

void CUIListShareFile::AddHits(std::vector<SearchHit> hits) {
    std::vector<ItemData> items;
    items.reserve(hits.size());
    m_hits.reserve(m_hits.size() + hits.size());
    for (SearchHit& hit : hits) {
        if (!hit || hit->size() < kFields)
            continue;
        items.push_back(static_cast<ItemData>(m_hits.size()));
        m_hits.push_back(std::move(hit));
    }
    m_keyColumn = -1;
    AppendItems(items);
}

int CUIListShareFile::AddRow(const CStringArrayData& row, int) {
    m_hits.push_back(std::make_shared<const CStringArrayData>(row));
    m_keyColumn = -1;
    if (row.empty())
        return -1;
    return AppendItem(static_cast<ItemData>(m_hits.size() - 1));
}

void CUIListShareFile::AddRows(const std::vector<CStringArrayData>& rows) {
    std::vector<SearchHit> hits;
    hits.reserve(rows.size());
    for (const CStringArrayData& row : rows)
        hits.push_back(std::make_shared<const CStringArrayData>(row));
    std::vector<ItemData> items;
    for (SearchHit& hit : hits) {
        if (hit->empty())
            continue;
        items.push_back(static_cast<ItemData>(m_hits.size()));
        m_hits.push_back(std::move(hit));
    }
    m_keyColumn = -1;
    AppendItems(items);
}

const CStringArrayData* CUIListShareFile::GetTableRow(int tableIndex) const {
    if (tableIndex < 0 || tableIndex >= static_cast<int>(m_hits.size()))
        return nullptr;
    return m_hits[static_cast<std::size_t>(tableIndex)].get();
}

const CStringArrayData* CUIListShareFile::Row(ItemData item) const {
    return item < m_hits.size() ? m_hits[item].get() : nullptr;
}

CUIListShareFile::SearchHit CUIListShareFile::GetHit(int index) const {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    const ItemData item = ItemDataAt(index);
    return item < m_hits.size() ? m_hits[item] : nullptr;
}

QString CUIListShareFile::FormatListedTime(const std::string& seconds) {
    long long value = 0;
    const auto [end, error] =
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (error != std::errc() || end == seconds.data())
        return {};
    const auto t = static_cast<std::time_t>(value);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char text[64];
    if (std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local) == 0)
        return {};
    return QString::fromLatin1(text);
}

QString CUIListShareFile::GetCellText(ItemData item, int column) const {
    const CStringArrayData* row = Row(item);
    if (!row || row->size() < kFields)
        return {};
    switch (column) {
    case kColumnName:
        return ui::FromCp932((*row)[0]);
    case kColumnSize:
        return ui::FromCp932((*row)[1]);
    case kColumnHost:
        return QStringLiteral("%1 ( %2:%3 )")
            .arg(ui::FromCp932((*row)[5]), ui::FromCp932((*row)[6]))
            .arg(LeadingInt((*row)[4]));
    case kColumnTime:
        return FormatListedTime((*row)[3]);
    default:
        return {};
    }
}

void CUIListShareFile::GetCellColors(int, int column, QColor& text, QColor&) const {
    if (column == kColumnSize)
        text = kSizeColor;
    else if (column == kColumnHost)
        text = kHostColor;
}

void CUIListShareFile::PrepareSortKeys(int column) {
    if (column < 0 || column == m_keyColumn)
        return;
    m_keys.clear();
    m_keyStarts.assign(1, 0);
    m_keyStarts.reserve(m_hits.size() + 1);
    for (const SearchHit& hit : m_hits) {
        if (static_cast<std::size_t>(column) < hit->size())
            m_keys += (*hit)[static_cast<std::size_t>(column)];
        m_keyStarts.push_back(m_keys.size());
    }
    // Lower-cased as CompareNoCase does it (ASCII letters outside
    // double-byte characters), so a plain byte order is the same order.
    m_keys = platform::LowerAscii(m_keys);
    m_keyColumn = column;
}

std::string_view CUIListShareFile::SortKey(ItemData item) const {
    return std::string_view(m_keys).substr(m_keyStarts[item],
                                           m_keyStarts[item + 1] - m_keyStarts[item]);
}

int CUIListShareFile::CompareItems(ItemData a, ItemData b) const {
    const int column = SortColumn();
    int order = 0;
    if (column == m_keyColumn && a < m_hits.size() && b < m_hits.size()) {
        const std::string_view ka = SortKey(a);
        const std::string_view kb = SortKey(b);
        if (column == kColumnSize && ka.size() != kb.size())
            order = ka.size() < kb.size() ? -1 : 1;
        else
            order = ka.compare(kb);
    } else {
        auto field = [&](ItemData item) -> std::string_view {
            const CStringArrayData* row = Row(item);
            if (!row || column < 0 || static_cast<std::size_t>(column) >= row->size())
                return {};
            return (*row)[static_cast<std::size_t>(column)];
        };
        const std::string_view fa = field(a);
        const std::string_view fb = field(b);
        if (column == kColumnSize && fa.size() != fb.size())
            order = fa.size() < fb.size() ? -1 : 1;
        else
            order = CompareNoCase(fa, fb);
    }
    order = order < 0 ? -1 : (order > 0 ? 1 : 0);
    return SortDescending() ? -order : order;
}

void CUIListShareFile::OnColumnClick(int column) {
    PrepareSortKeys(column);
    CListCtrlEx::OnColumnClick(column);
}

void CUIListShareFile::Resort() {
    PrepareSortKeys(SortColumn());
    CListCtrlEx::Resort();
}

void CUIListShareFile::OnItemsRemoved(const std::vector<ItemData>&) {
    // Emptied for a new search: the shared rows go with their items.
    if (GetItemCount() == 0) {
        m_hits.clear();
        m_hits.shrink_to_fit();
        m_keys.clear();
        m_keyStarts.clear();
        m_keyColumn = -1;
    }
}
