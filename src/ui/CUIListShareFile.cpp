#include "ui/CUIListShareFile.h"

#include "platform/CodePage.h"
#include "store/CStringArrayData.h"
#include "store/ListRow.h"
#include "ui/FilterFold.h"
#include "ui/UiHelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

namespace {

// The decimal number at the start of `text` ("%d" of a port field).
int LeadingInt(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

CUIListShareFile::CUIListShareFile(QWidget* parent) : CListCtrlEx(parent) {
    // Rows never change once listed, and come by the hundred thousand: their
    // filter keys are made while the window is idle after they came.
    Model()->SetKeepCells(false);
    Model()->SetMakeKeysWhenIdle(true);
}

void CUIListShareFile::SetUp() {
    SetDarkLook();
    InsertColumn(tr("共有ファイル"), Qt::AlignLeft, 300);
    InsertColumn(tr("サイズ"), Qt::AlignRight, 100);
    InsertColumn(tr("ホスト"), Qt::AlignRight, 100);
    InsertColumn(tr("時刻"), Qt::AlignRight, 100);
    BindWidthSetting(m_programFolder, kSection, true);
    LoadColumnWidths(kDefaultWidths, {300, 100, 100, 100});
}

void CUIListShareFile::ShowMatches(const CNodeActions& actions, const std::string& keyword) {
    AddHits(actions.Search().ShowMatches(keyword));
}

void CUIListShareFile::AddHits(std::vector<SearchHit> hits) {
    // The engine's rows hold seven fields (a fetched list keeps no other
    // row), so the rows are not read here: a browse of a million rows then
    // takes them without a pass over the memory they are in.
    std::erase_if(hits, [](const SearchHit& hit) { return !hit; });
    const std::size_t first = m_hits.size();
    if (m_hits.empty())
        m_hits = std::move(hits);
    else
        m_hits.insert(m_hits.end(), std::make_move_iterator(hits.begin()),
                      std::make_move_iterator(hits.end()));
    std::vector<ItemData> items(m_hits.size() - first);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = static_cast<ItemData>(first + i);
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
        return ui::FromCp932(listrow::Get(*row, listrow::kName));
    case kColumnSize:
        return ui::FromCp932(listrow::Get(*row, listrow::kSize));
    case kColumnHost:
        return QStringLiteral("%1 ( %2:%3 )")
            .arg(ui::FromCp932(listrow::Get(*row, listrow::kNickname)),
                 ui::FromCp932(listrow::Get(*row, listrow::kHost)))
            .arg(LeadingInt(listrow::Get(*row, listrow::kPort)));
    case kColumnTime:
        return FormatListedTime(listrow::Get(*row, listrow::kTime));
    default:
        return {};
    }
}

void CUIListShareFile::AppendFilterKey(ItemData item, std::string& out) const {
    const CStringArrayData* row = Row(item);
    if (!row || row->size() < kFields)
        return;
    // The texts of the name and host cells, without making them: a filter
    // over hundreds of thousands of rows makes every key at once.
    ui::AppendFoldedCp932(listrow::Get(*row, listrow::kName), out);
    out.push_back('\n');
    ui::AppendFoldedCp932(listrow::Get(*row, listrow::kNickname), out);
    out += " ( ";
    ui::AppendFoldedCp932(listrow::Get(*row, listrow::kHost), out);
    char port[16];
    port[0] = ':';
    const auto [end, error] =
        std::to_chars(port + 1, port + sizeof port, LeadingInt(listrow::Get(*row, listrow::kPort)));
    out.append(port, error == std::errc() ? end : port + 1);
    out += " )\n";
}

void CUIListShareFile::GetCellColors(int, int column, QColor& text, QColor&) const {
    if (column == kColumnSize)
        text = InkColour(kSizeColor, ui::ListInk::Figure);
    else if (column == kColumnHost)
        text = InkColour(kHostColor, ui::ListInk::Host);
}

namespace {

// Sort keys: one text per row in one buffer.
struct Keys {
    std::string text;
    std::vector<std::size_t> starts{0};

    std::string_view At(std::uint32_t i) const {
        return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
    }
    // Eight bytes of key `i` from `depth` as one number (zeros past its end),
    // so that numbers order as the bytes do.
    std::uint64_t Chunk(std::uint32_t i, std::size_t depth) const {
        const std::size_t begin = starts[i] + depth;
        const std::size_t end = starts[i + 1];
        std::uint64_t chunk = 0;
        if (begin + 8 <= end) {
            std::memcpy(&chunk, text.data() + begin, 8);
            if constexpr (std::endian::native == std::endian::little)
                chunk = __builtin_bswap64(chunk);
            return chunk;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t at = begin + k;
            chunk = (chunk << 8) | (at < end ? static_cast<unsigned char>(text[at]) : 0u);
        }
        return chunk;
    }
};

struct Entry {
    std::uint64_t chunk;
    std::uint32_t item;
};

// Orders [first, first + n) by chunk. Many entries: a radix sort, one
// counting pass per byte in which the chunks differ (shared beginnings cost
// nothing), through `scratch`; few: a plain sort.
void SortByChunk(Entry* first, std::size_t n, std::vector<Entry>& scratch) {
    constexpr std::size_t kRadixFrom = 512;
    if (n < kRadixFrom) {
        std::sort(first, first + n,
                  [](const Entry& a, const Entry& b) { return a.chunk < b.chunk; });
        return;
    }
    std::uint64_t differ = 0;
    for (std::size_t i = 1; i < n; ++i)
        differ |= first[i].chunk ^ first[0].chunk;
    if (scratch.size() < n)
        scratch.resize(n);
    Entry* from = first;
    Entry* to = scratch.data();
    for (int shift = 0; shift < 64; shift += 8) {
        if (((differ >> shift) & 0xFF) == 0)
            continue;
        std::array<std::size_t, 256> place{};
        for (std::size_t i = 0; i < n; ++i)
            ++place[(from[i].chunk >> shift) & 0xFF];
        std::size_t sum = 0;
        for (std::size_t& p : place)
            sum += std::exchange(p, sum);
        for (std::size_t i = 0; i < n; ++i)
            to[place[(from[i].chunk >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + n, first);
}

// Orders entries[lo, hi) by their keys from byte `depth` on, eight bytes at
// a time: a sort of plain numbers, then runs that tie again one level deeper.
void SortKeys(std::vector<Entry>& entries, const Keys& keys, std::size_t lo, std::size_t hi,
              std::size_t depth, std::vector<Entry>& scratch) {
    for (std::size_t i = lo; i < hi; ++i)
        entries[i].chunk = keys.Chunk(entries[i].item, depth);
    SortByChunk(entries.data() + lo, hi - lo, scratch);
    for (std::size_t run = lo; run < hi;) {
        std::size_t next = run + 1;
        while (next < hi && entries[next].chunk == entries[run].chunk)
            ++next;
        bool longer = false;
        for (std::size_t i = run; i < next && !longer; ++i)
            longer = keys.At(entries[i].item).size() > depth + 8;
        if (next - run > 1 && longer)
            SortKeys(entries, keys, run, next, depth + 8, scratch);
        run = next;
    }
}

} // namespace

void CUIListShareFile::PrepareSortKeys(int column) {
    if (column < 0 || column == m_keyColumn)
        return;
    const auto field = static_cast<std::size_t>(column);
    auto fieldOf = [field](const SearchHit& hit) {
        return field < hit->size() ? std::string_view((*hit)[field]) : std::string_view();
    };
    // One buffer of the right size: hundreds of thousands of keys.
    std::size_t total = 0;
    for (const SearchHit& hit : m_hits)
        total += fieldOf(hit).size() + 1;
    Keys keys;
    keys.text.reserve(total);
    keys.starts.reserve(m_hits.size() + 1);
    for (const SearchHit& hit : m_hits) {
        const std::string_view text = fieldOf(hit);
        // Sizes order by their length first: the length leads the key.
        if (column == kColumnSize)
            keys.text += static_cast<char>(std::min<std::size_t>(text.size(), 255));
        const std::size_t start = keys.text.size();
        keys.text += text;
        // Lower-cased as CompareNoCase does it (ASCII letters outside
        // double-byte characters), so a plain byte order is the same order.
        const std::string_view added = std::string_view(keys.text).substr(start);
        for (std::size_t i = 0; i < added.size(); i += platform::CharLength(added, i)) {
            char& c = keys.text[start + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        keys.starts.push_back(keys.text.size());
    }
    std::vector<Entry> entries(m_hits.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].item = static_cast<std::uint32_t>(i);
    std::vector<Entry> scratch;
    SortKeys(entries, keys, 0, entries.size(), 0, scratch);
    m_ranks.assign(m_hits.size(), 0);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && keys.At(entries[i].item) != keys.At(entries[i - 1].item))
            ++rank;
        m_ranks[entries[i].item] = rank;
    }
    m_keyColumn = column;
}

int CUIListShareFile::CompareItems(ItemData a, ItemData b) const {
    const int column = SortColumn();
    int order = 0;
    if (column == m_keyColumn && a < m_ranks.size() && b < m_ranks.size()) {
        order = m_ranks[a] < m_ranks[b] ? -1 : (m_ranks[a] > m_ranks[b] ? 1 : 0);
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
    return SortDescending() ? -order : order;
}

void CUIListShareFile::SortItems() {
    PrepareSortKeys(SortColumn());
    if (SortColumn() != m_keyColumn || m_ranks.size() != m_hits.size()) {
        CListCtrlEx::SortItems();
        return;
    }
    Model()->SortRowsByKey(
        [this](ItemData item) { return item < m_ranks.size() ? m_ranks[item] : 0u; },
        SortDescending());
}

void CUIListShareFile::OnItemsRemoved(const std::vector<ItemData>&) {
    // Emptied for a new search: the shared rows go with their items.
    if (GetItemCount() == 0) {
        m_hits.clear();
        m_hits.shrink_to_fit();
        m_ranks.clear();
        m_ranks.shrink_to_fit();
        m_keyColumn = -1;
    }
}
